/*
 * Builds the about window and two kinds of clickable text. AquaAboutBox lays out its fixed
 * controls from the kAboutBox table through app::buildForm, then adds the StaticURL home-page line
 * by hand. It fills in the texts, lets app::placeForm lay the table's controls out again, and
 * hides the home-page line and its gap when there is no URL. StaticURL changes colour on hover and
 * press and hands its target to an Opener on release. About and MakerLink both open addresses
 * through platform::Services, and About keeps one box that it only ever hides.
 */
#include "about/gui/about_box.hpp"

#include "platform/services.hpp"

#include <QEnterEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace quorvel::about::gui {

namespace {

using K = app::Kind;

// Controls in window order; the homePage label is absent from this table and is created and placed
// by the constructor instead.
const app::ControlSpec kAboutBox[] = {
    {"GroupBox1", K::GroupBox, 101, 14, 82, 104},
    {"icon1", K::Picture, 104, 16, 77, 99, ""},
    {"name", K::Label, 24, 118, 236, 19, "", 14, app::kBold | app::kCentered},
    {"version", K::Label, 24, 138, 236, 12, "", 10, app::kCentered},
    {"description", K::Label, 24, 156, 236, 18, "", 11, app::kCentered},
    {"credits", K::TextField, 24, 182, 236, 90, "", 10, app::kMultiLine | app::kReadOnly},
    {"copyright", K::Label, 24, 295, 236, 12, "", 10, app::kCentered},
    // homePage (a StaticURL) is placed here, between copyright and the button.
    {"PushButton1", K::PushButton, 112, 326, 60, 21, "OK"},
};

// Unscaled x, y, width and height of the home-page line; the constructor passes it through
// app::scaled, as it does the window size.
constexpr QRect kHomePagePlace(24, 307, 236, 13);

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Draws the SVG icon at 77 by 77; when that gives a null pixmap, the PNG is loaded instead.
QPixmap aboutPicture() {
    QPixmap picture = QIcon(QStringLiteral(":/icons/quorvel.svg")).pixmap(QSize(77, 77));
    if (picture.isNull()) {
        picture = QPixmap(QStringLiteral(":/pictures/portrait.png"));
    }
    return picture;
}

} // namespace

StaticURL::StaticURL(Opener opener, QWidget* parent) : QLabel(parent), opener_(std::move(opener)) {
    setCursor(Qt::PointingHandCursor);
}

// Keeps colour_ for colour() and sets the palette's WindowText role, which QLabel draws its text
// with.
void StaticURL::setColour(Rgb colour) {
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    setPalette(p);
}

// colour_ starts black, so the label shows neither the link colour nor the underline until open()
// runs.
void StaticURL::open() {
    setColour(kLinkAtRest);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void StaticURL::enterEvent(QEnterEvent* event) {
    setColour(kLinkHovered);
    QLabel::enterEvent(event);
}

void StaticURL::leaveEvent(QEvent* event) {
    setColour(kLinkAtRest);
    QLabel::leaveEvent(event);
}

void StaticURL::mousePressEvent(QMouseEvent* event) {
    // The press is claimed, so that the release comes here too.
    setColour(kLinkPressed);
    event->accept();
}

// position() is relative to the label, so releasedInside gets it together with the label's own
// width and height; the colour returns to the at-rest one whether or not the link opened.
void StaticURL::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (releasedInside(at.x(), at.y(), width(), height())) {
        opener_(linkTarget(url_.toStdString(), text().toStdString()));
    }
    setColour(kLinkAtRest);
    event->accept();
}

AquaAboutBox::AquaAboutBox(const AboutTexts& texts, StaticURL::Opener opener, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AquaAboutBox"));
    setWindowTitle(QStringLiteral("About Quorvel Pro"));
    // A movable modal window without a collapse box.
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(app::scaled(QSize(284, 357)));
    app::buildForm(form_, this, QPoint(0, 0), kAboutBox);

    homePage_ = new StaticURL(std::move(opener), this);
    homePage_->setObjectName(QStringLiteral("homePage"));
    homePage_->setGeometry(app::scaled(kHomePagePlace));
    homePage_->setAlignment(Qt::AlignCenter);
    form_.add(homePage_->objectName(), homePage_);
    // order_ must follow the controls from top to bottom, because hideControl moves every control
    // listed after the hidden one; a control listed out of place would be moved wrongly.
    for (const char* name : {"GroupBox1", "icon1", "name", "version", "description", "credits",
                             "copyright", "homePage", "PushButton1"}) {
        order_.push_back(form_.widget(QString::fromUtf8(name)));
    }
    // homePage_ was created after the form's controls, so raise puts the button back at the top of
    // the stacking order.
    form_.widget(QStringLiteral("PushButton1"))->raise();

    // Each control fills itself as it opens.
    form_.get<QLabel>(QStringLiteral("icon1"))->setPixmap(aboutPicture());
    form_.get<QLabel>(QStringLiteral("name"))->setText(q(texts.name));
    form_.get<QLabel>(QStringLiteral("version"))->setText(q(texts.version));
    form_.get<QLabel>(QStringLiteral("description"))->setText(q(texts.description));
    form_.get<QPlainTextEdit>(QStringLiteral("credits"))->setPlainText(q(texts.credits));
    form_.get<QLabel>(QStringLiteral("copyright"))->setText(q(texts.copyright));
    for (const char* name : {"name", "version", "description", "copyright"}) {
        form_.get<QLabel>(QString::fromUtf8(name))->setTextFormat(Qt::PlainText);
    }
    homePage_->setTextFormat(Qt::PlainText);
    // Room for the texts now that they are known.
    app::placeForm(form_, QPoint(0, 0), kAboutBox);

    // homePage: caption and URL; the URL serves as caption when there is none; no URL, no link.
    homePage_->setText(q(texts.homePageCaption));
    homePage_->setUrl(q(texts.homePageUrl));
    // open() runs before the caption fallback and the hide, so the line keeps its link colour and
    // underline whatever happens next.
    homePage_->open();
    // An empty caption with a URL set shows the URL as the text; an empty URL hides the line even
    // when a caption is set.
    if (homePage_->text().isEmpty()) {
        homePage_->setText(homePage_->url());
    }
    if (homePage_->url().isEmpty()) {
        hideControl(homePage_);
    }

    // OK and the Close shortcut both only hide the dialog, so About can show the same object
    // again.
    connect(form_.get<QPushButton>(QStringLiteral("PushButton1")), &QPushButton::clicked, this,
            &QWidget::hide);
    // "Close" of the File menu closes the about window while it is in front.
    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::hide);
}

// Records each ordered control's top and visibility, lets about::hideControl shift the tops, then
// moves the controls and fixes the new height. Example: with homePage at 307 and the button at
// 326, d is 19, so the button moves to 307 and a window 357 high becomes 338. A control missing
// from order_, or one already hidden, leaves everything as it is.
void AquaAboutBox::hideControl(QWidget* control) {
    const auto it = std::find(order_.begin(), order_.end(), control);
    if (it == order_.end()) {
        return;
    }
    std::vector<Placed> placed;
    for (QWidget* w : order_) {
        placed.push_back({w->y(), !w->isHidden()});
    }
    int height = this->height();
    const auto index = static_cast<size_t>(it - order_.begin());
    if (!placed[index].visible) {
        return;
    }
    about::hideControl(placed, index, height);
    control->hide();
    // Only controls from index onward move; the ones above keep their places.
    for (size_t i = index; i < order_.size(); ++i) {
        order_[i]->move(order_[i]->x(), placed[i].top);
    }
    setFixedSize(width(), height);
}

About::About(platform::Services& services, update::Site site, QWidget* window)
    : QObject(window), services_(services), site_(std::move(site)), window_(window) {}

// The box is built once, with the texts from site_ at that moment, and parented to window_; each
// call brings it to the front and gives it focus.
void About::AppleAbout_Action() {
    if (box_ == nullptr) {
        box_ = new AquaAboutBox(
            aboutTexts(site_), [this](const std::string& url) { services_.openUrl(url); }, window_);
    }
    box_->show();
    box_->raise();
    box_->activateWindow();
}

// The filter is a child of the label, so it is deleted along with it.
MakerLink::MakerLink(QLabel* label, platform::Services& services, update::Site site)
    : QObject(label), services_(services), site_(std::move(site)) {
    QFont f = label->font();
    f.setItalic(true);
    label->setFont(f);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
}

bool MakerLink::eventFilter(QObject* watched, QEvent* event) {
    // Any mouse button opens the site on press, and an empty webSite does nothing; returning the
    // base filter's result lets the label still receive the press.
    if (event->type() == QEvent::MouseButtonPress && !site_.webSite.empty()) {
        services_.openUrl(update::webSiteUrl(site_));
    }
    // The press is not claimed.
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel::about::gui
