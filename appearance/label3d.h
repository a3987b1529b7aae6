#pragma once

#include "settings/colorvalue.h"

#include <QLabel>

enum class T3DEffect
{
    Normal3d,
    Resit3d,
    Raised3d,
    Shadowed3d
};

// A label that draws its caption sunken, raised or with a drop shadow: copies of the text in the
// shade colours, moved by a pixel or by the shadow offset, with the text on top.
class TmyLabel3d : public QLabel
{
    Q_OBJECT
public:
    explicit TmyLabel3d(QWidget* parent = nullptr);

    T3DEffect AStyle3D() const { return m_style; }
    void setAStyle3D(T3DEffect style);
    TColor AShadeRightBottom() const { return m_shadeRightBottom; }
    void setAShadeRightBottom(TColor color);
    TColor AShadeLeftTop() const { return m_shadeLeftTop; }
    // Dropped while AShadeLTSet holds the light shade at white.
    void setAShadeLeftTop(TColor color);
    int AHShadeOffSet() const { return m_hShadeOffset; }
    void setAHShadeOffSet(int offset);
    int AVShadeOffSet() const { return m_vShadeOffset; }
    void setAVShadeOffSet(int offset);
    bool AShadeLTSet() const { return m_shadeLTSet; }
    void setAShadeLTSet(bool set);

    // No background is painted while transparent; what lies behind shows through.
    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    // "&" marks an underlined access key while true; drawn as it is while false.
    bool showAccelChar() const { return m_showAccelChar; }
    void setShowAccelChar(bool show);

signals:
    // The pointer has left the label.
    void OnMouseOut(TmyLabel3d* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pointerOut();

    T3DEffect m_style = T3DEffect::Normal3d;
    TColor m_shadeRightBottom{8421504};
    TColor m_shadeLeftTop{16777215};
    TColor m_savedShadeLeftTop{16777215};
    int m_hShadeOffset = 5;
    int m_vShadeOffset = -5;
    bool m_shadeLTSet = false;
    bool m_transparent = true;
    bool m_showAccelChar = true;
    bool m_pointerOver = false;
};
