// The colour dialog and the font dialog with a text colour.

#include "platform/dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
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
    dialog.setWindowTitle(QStringLiteral("Шрифт"));

    auto* fonts = new QFontDialog(&dialog);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setWindowFlags(Qt::Widget);
    QFont start = initial.toQFont();
    start.setPointSize(qMax(1, initial.size(pixelsPerInch)));
    fonts->setCurrentFont(start);

    QColor color = initial.color.toQColor();
    auto* colorButton = new QPushButton(QStringLiteral("Цвет…"), &dialog);
    showSwatch(colorButton, color);
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        if (const std::optional<QColor> chosen = chooseColor(&dialog, color)) {
            color = *chosen;
            showSwatch(colorButton, color);
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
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
    TFont chosen = initial;
    chosen.takeFrom(fonts->currentFont(), pixelsPerInch);
    chosen.color = TColor::fromQColor(color);
    return chosen;
}
