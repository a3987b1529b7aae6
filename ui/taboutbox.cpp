#include "ui/taboutbox.h"

#include "platform/urllabel.h"
#include "ui/formstyle.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

using namespace formstyle;

namespace {

constexpr int ClientWidth = 242;
constexpr int ClientHeight = 138;

const QColor Maroon(128, 0, 0);

// The frame a window manager has put around `window`; none before it is first framed.
QMargins frameOf(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

} // namespace

// Addresses under a reserved example domain stand in until the project has addresses of its own;
// they are short, as the OK button covers the right end of both lines.
QString TAboutBox::mailAddress()
{
    return QStringLiteral("info@example.org");
}

QString TAboutBox::webAddress()
{
    return QStringLiteral("www.example.org");
}

TAboutBox::TAboutBox(Desktop& desktop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Ostrel О программе"));
    setFont(cardFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);

    // A lowered outer and a raised inner bevel around the contents.
    auto* outer = new QFrame(this);
    outer->setObjectName(QStringLiteral("Panel1"));
    outer->setGeometry(0, 0, ClientWidth, ClientHeight);
    outer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    outer->setLineWidth(1);
    auto* panel = new QFrame(outer);
    panel->setGeometry(1, 1, ClientWidth - 2, ClientHeight - 2);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    // Children are placed in the client area's coordinates.
    auto place = [outer](QWidget* widget, int x, int y, int width, int height) {
        widget->setParent(outer);
        widget->setGeometry(x, y, width, height);
    };

    m_programIcon = new QLabel;
    m_programIcon->setObjectName(QStringLiteral("ProgramIcon"));
    m_programIcon->setScaledContents(true);
    if (parent)
        m_programIcon->setPixmap(parent->windowIcon().pixmap(64, 64));
    place(m_programIcon, 8, 4, 33, 37);

    m_productName = new QLabel(QStringLiteral("Кардолия"));
    m_productName->setObjectName(QStringLiteral("ProductName"));
    m_productName->setFont(cardFont(QStringLiteral("MS Sans Serif"), 11, true));
    setTextColor(m_productName, Maroon);
    place(m_productName, 55, 6, 96, 13);

    m_version = new QLabel(QStringLiteral("Версия 1.30 от 29.09.2000г."));
    m_version->setObjectName(QStringLiteral("Version"));
    place(m_version, 55, 20, 140, 13);

    m_description =
        new QLabel(QStringLiteral("Программа для хранения визиток на русском и английском языке."
                                  "\nПо всем вопросам обращаться:"));
    m_description->setObjectName(QStringLiteral("Comments"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_description, 4, 54, 192, 39);

    const QFont addressFont = cardFont(QStringLiteral("MS Sans Serif"), 13, true, false, true);
    auto addressLine = [&](const char* name, const QString& address, int y) {
        auto* line = new UrlLabel(desktop);
        line->setObjectName(QLatin1String(name));
        line->setText(address);
        line->setAddress(address);
        line->setFont(addressFont);
        place(line, 2, y, 238, 16);
        return line;
    };
    m_mailLine = addressLine("agURLLabel1", mailAddress(), 104);
    m_webLine = addressLine("agURLLabel2", webAddress(), 120);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setGeometry(163, 108, 75, 25);
    m_okButton->setDefault(true);
    m_okButton->setAutoDefault(true);
    m_okButton->setCursor(Qt::PointingHandCursor);
    m_okButton->raise();
    connect(m_okButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick()
{
    accept();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        centreOnParent();
}

void TAboutBox::centreOnParent()
{
    const QWidget* parent = parentWidget() ? parentWidget()->window() : nullptr;
    if (!parent || !parent->isVisible())
        return;
    // Until the box has been framed once, its frame is taken to be like the main window's (the
    // same window manager draws both), and the place given is that of its client area: with no
    // frame known, that is where the window system puts it.
    QMargins frame = frameOf(*this);
    const bool framed = !frame.isNull();
    if (!framed)
        frame = frameOf(*parent);
    QRect outer(QPoint(), size().grownBy(frame));
    outer.moveCenter(parent->frameGeometry().center());
    if (const QScreen* screen = parent->screen()) {
        const QRect room = screen->availableGeometry();
        outer.moveLeft(std::clamp(outer.left(), room.left(),
                                  std::max(room.left(), room.right() + 1 - outer.width())));
        outer.moveTop(std::clamp(outer.top(), room.top(),
                                 std::max(room.top(), room.bottom() + 1 - outer.height())));
    }
    move(framed ? outer.topLeft() : outer.topLeft() + QPoint(frame.left(), frame.top()));
}
