#pragma once

// The main window as the settings component sees it.
//
// It keeps the window's normal place itself: a window manager that maximises a window may give
// it the maximised size before it tells the new state, so that Qt's normal geometry of the
// window is then the maximised one; and a window started maximised has never been framed in its
// normal state, so its normal place is the stored one until it is restored.

#include "settings/storage.h"

#include <QMargins>
#include <QObject>
#include <QRect>

#include <optional>

class TForm1;

class FormStorageWindow : public QObject, public StorageWindow
{
public:
    explicit FormStorageWindow(TForm1& form);
    ~FormStorageWindow() override;

    WindowPlacement placement() const override;
    void applyPlacement(const WindowPlacement& placement) override;
    // Gives a pending place again once the window has its frame, in its normal state: a
    // maximised window gets it when it is restored.
    void placeWithFrame();
    void setState(State state) override;
    void minimizeApplication() override;
    bool resizable() const override { return true; }
    int pixelsPerInch() const override;
    QSize screenSize() const override;
    QList<QRect> screens() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The client rectangle (null while unknown) and the framed one.
    struct NormalPlace
    {
        QRect client;
        QRect outer;
    };

    void noteNormalPlace();
    // The normal place, also while maximised: then the last one noted that is not where the
    // window is now, as the maximised size may have come before the state and been noted.
    const NormalPlace* normalPlace() const;
    void stateChanged();
    void place(const WindowPlacement& placement, const QMargins& frame);
    QMargins frameMargins() const;

    TForm1& m_form;
    std::optional<WindowPlacement> m_pending;
    std::optional<NormalPlace> m_normal;
    std::optional<NormalPlace> m_previousNormal;
    QRect m_maximisedClient;
    mutable QMargins m_knownFrame;
};
