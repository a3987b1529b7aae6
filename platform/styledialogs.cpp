// The colour dialog and the font dialog with a text colour.

#include "platform/dialogs.h"

#include "platform/fontchoice.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

int pixelsPerInchOf(QWidget* parent)
{
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

// Qt's font dialog as a part of ours. On its own it answers Escape, and Enter in its lists, by
// closing itself, which here would only hide it inside our dialog: these answers go to our dialog
// instead.
class EmbeddedFontDialog : public QFontDialog
{
public:
    explicit EmbeddedFontDialog(QDialog& outer) : QFontDialog(&outer), m_outer(outer)
    {
        setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        setWindowFlags(Qt::Widget);
    }

    void done(int result) override { m_outer.done(result); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Left to our dialog: Escape cancels it, Enter presses its default button.
        if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Return ||
            event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        QFontDialog::keyPressEvent(event);
    }

private:
    QDialog& m_outer;
};

void showSwatch(QPushButton* button, const QColor& color)
{
    QPixmap swatch(24, 12);
    swatch.fill(color);
    button->setIcon(QIcon(swatch));
}

} // namespace

std::optional<QColor> QtDialogs::chooseColor(QWidget* parent, const QColor& initial)
{
    QColorDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QColor chosen = dialog.selectedColor();
    return QColor(chosen.red(), chosen.green(), chosen.blue());
}

std::optional<TFont> QtDialogs::chooseFont(QWidget* parent, const TFont& initial)
{
    const int pixelsPerInch = pixelsPerInchOf(parent);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FontDlg"));
    dialog.setWindowTitle(QStringLiteral("Шрифт"));

    auto* fonts = new EmbeddedFontDialog(dialog);
    fonts->setCurrentFont(fontchoice::shown(initial, pixelsPerInch));
    // What the dialog really shows may differ from what it was asked to show (a face it does not
    // list); the user's changes are measured from there.
    const QFont before = fonts->currentFont();

    const QColor colorBefore = initial.color.toQColor();
    QColor color = colorBefore;
    auto* colorButton = new QPushButton(QStringLiteral("Цвет…"), &dialog);
    colorButton->setObjectName(QStringLiteral("fontColorButton"));
    colorButton->setAutoDefault(false);
    showSwatch(colorButton, color);
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        if (const std::optional<QColor> picked = chooseColor(&dialog, color)) {
            color = *picked;
            showSwatch(colorButton, color);
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(colorButton);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(bottom);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return fontchoice::chosen(initial, before, fonts->currentFont(), colorBefore, color,
                              pixelsPerInch);
}
