/*
 * Turns tables of ControlSpec rows into Qt widgets and keeps them placed. buildForm creates each
 * widget with its font, enabled and hidden state, registers it in the Form by name, then runs
 * placeForm, describeForm and orderTabs in that order, each of which reads the same table and
 * looks widgets up by name. placeForm can be called again later with a page's extra room, and
 * every place and size passes through scaled(), which grows with the application font. TabPanel
 * stacks one full-size page per tab beneath a centred tab bar and paints the frame around them.
 */
#include "app/form.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel::app {

namespace {

// Empty pieces are dropped, so "A||B" yields two headings and an empty caption yields none.
QStringList parts(const QString& caption) {
    return caption.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// The texts of the tables as the window shows them. Popup items and label buttons are not
// translated: they are the names of users and categories and the labels of stored entries.
QString shown(const char* caption) {
    // An empty caption stays empty rather than being looked up for translation.
    return *caption == '\0' ? QString() : QCoreApplication::translate("Form", caption);
}

// Makes one bare widget for a row's kind; object name, font, enabled and hidden state are set
// afterwards by buildForm.
QWidget* create(const ControlSpec& row, QWidget* parent) {
    const QString caption = shown(row.caption);
    switch (row.kind) {
    case Kind::Label: {
        auto* label = new QLabel(caption, parent);
        if (row.flags & kCentered) {
            label->setAlignment(Qt::AlignCenter);
        }
        return label;
    }
    case Kind::PopupMenu: {
        auto* combo = new QComboBox(parent);
        // Items come from the raw caption, untranslated, one per non-empty piece between '|'.
        combo->addItems(QString::fromUtf8(row.caption).split(QLatin1Char('|'), Qt::SkipEmptyParts));
        return combo;
    }
    case Kind::TextField: {
        // A multi-line field ignores kMasked; only the one-line field can echo as a password.
        if (row.flags & kMultiLine) {
            auto* edit = new QPlainTextEdit(parent);
            edit->setReadOnly(row.flags & kReadOnly);
            return edit;
        }
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(row.flags & kReadOnly);
        if (row.flags & kMasked) {
            edit->setEchoMode(QLineEdit::Password);
        }
        return edit;
    }
    case Kind::PushButton:
        return new QPushButton(caption, parent);
    case Kind::CheckBox:
        return new QCheckBox(caption, parent);
    case Kind::BevelButton: {
        auto* button = new QToolButton(parent);
        button->setText(QString::fromUtf8(row.caption));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return button;
    }
    case Kind::GroupBox:
        return new QGroupBox(parent);
    case Kind::ListBox: {
        const QStringList headings = parts(caption);
        // Two or more headings give a column view with a header; a single heading gives a plain
        // list, where the heading is not shown but still becomes the list's accessible name.
        if (headings.size() > 1) {
            auto* tree = new QTreeWidget(parent);
            tree->setColumnCount(static_cast<int>(headings.size()));
            tree->setHeaderLabels(headings);
            tree->setRootIsDecorated(false);
            tree->setUniformRowHeights(true);
            tree->setSelectionMode(QAbstractItemView::SingleSelection);
            return tree;
        }
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    }
    case Kind::Picture: {
        auto* label = new QLabel(parent);
        label->setPixmap(QPixmap(QString::fromUtf8(row.caption)));
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case Kind::BusyIndicator: {
        auto* busy = new QProgressBar(parent);
        // A range of 0 to 0 makes QProgressBar show an indefinite busy animation instead of a
        // value.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        return busy;
    }
    }
    return nullptr;
}

} // namespace

// Ratio of the application font's pixel size to the design size, kept between 1 and 4: at 18 px it
// is 1.5, at 10 px it stays 1.0, at 60 px it stops at 4.
double formScale() {
    const int pixels = QFontInfo(QApplication::font()).pixelSize();
    return std::clamp(static_cast<double>(pixels) / kDesignTextPixels, 1.0, 4.0);
}

// Rounds to the nearest pixel: at scale 1.5, 7 becomes 10.5 and rounds to 11.
int scaled(int value) {
    return static_cast<int>(std::lround(value * formScale()));
}

QPoint scaled(QPoint p) {
    return QPoint(scaled(p.x()), scaled(p.y()));
}

QSize scaled(QSize s) {
    return QSize(scaled(s.width()), scaled(s.height()));
}

QRect scaled(QRect r) {
    return QRect(scaled(r.topLeft()), scaled(r.size()));
}

// The offset from the origin is taken in table points and then scaled: a row at (110, 40) under
// origin (100, 20) lands at (15, 30) at scale 1.5.
QPoint placeOf(const ControlSpec& row, QPoint origin) {
    return scaled(QPoint(row.left, row.top) - origin);
}

namespace {

bool showsText(Kind kind) {
    return kind == Kind::Label || kind == Kind::CheckBox || kind == Kind::PushButton ||
           kind == Kind::BevelButton;
}

// The room a caption needs: the text and the control's frame (a push button's size hint holds
// a least width of the style's, which the tables' narrower buttons keep below).
int textWidth(const QWidget* w) {
    // A push button's own size hint includes the style's least button width; measuring text,
    // margin and two frame edges lets narrow table buttons keep their width whenever the text
    // fits.
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        const QStyle* style = button->style();
        return button->fontMetrics().horizontalAdvance(button->text()) +
               style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    }
    return w->sizeHint().width();
}

// Keys as a person expects them: Return or Enter on a focused button presses it; the arrow and
// paging keys on a closed popup open it, so that its choice changes only when one is made.
class ControlKeys : public QObject {
public:
    using QObject::QObject;

protected:
    // Returns true for handled keys so the widget never sees them; other events and keys go on to
    // the normal handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
                // click() runs the button's handlers as a mouse click would.
                button->click();
                return true;
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(watched)) {
            switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                // Opening the list instead of letting the combo box step through its items keeps
                // the current choice unchanged until the user picks one.
                combo->showPopup();
                return true;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Only labels and label buttons can lend their caption to a nearby control.
bool isCaption(Kind kind) {
    return kind == Kind::Label || kind == Kind::BevelButton;
}

// The caption a control is known by: its own, or that of the label or label button just left of
// it on its line (or just above it).
void describeForm(const Form& form, std::span<const ControlSpec> table) {
    // Matching uses the table's unscaled points, not the placed widgets, so it does not depend on
    // font scale or on captions grown by placeForm.
    for (const ControlSpec& row : table) {
        QWidget* w = form.widget(QString::fromUtf8(row.name));
        QString name;
        switch (row.kind) {
        case Kind::Label:
            name = qobject_cast<QLabel*>(w)->text();
            break;
        case Kind::BusyIndicator:
            name = QCoreApplication::translate("Form", "Working");
            break;
        case Kind::PushButton:
        case Kind::CheckBox:
        case Kind::BevelButton:
            name = qobject_cast<QAbstractButton*>(w)->text();
            break;
        default: {
            const ControlSpec* best = nullptr;
            int bestDistance = 0;
            // The middle of the control's first line.
            const int middle = row.top + std::min(row.height, 20) / 2;
            for (const ControlSpec& other : table) {
                if (!isCaption(other.kind) || *other.caption == '\0') {
                    continue;
                }
                const int right = other.left + other.width;
                // For a label at left 10, width 80, top 20, height 16 and that field at left 95:
                // right is 90, which is at most 99, and 20 ≤ 28 ≤ 36, so the label is left of it
                // at distance 5.
                const bool leftOf = right <= row.left + 4 && other.top <= middle &&
                                    other.top + other.height >= middle;
                // Above means the caption's bottom lies between 12 points above and 4 points below
                // the control's top, and the two overlap horizontally.
                const bool above = other.top + other.height <= row.top + 4 &&
                                   other.top + other.height >= row.top - 12 &&
                                   other.left < row.left + row.width && right > row.left;
                if (!leftOf && !above) {
                    continue;
                }
                // Left-of candidates rank by the horizontal gap, ones above by the distance
                // between tops; the nearest wins and a tie keeps the earlier row.
                const int distance = leftOf ? row.left - right : row.top - other.top;
                if (best == nullptr || distance < bestDistance) {
                    best = &other;
                    bestDistance = distance;
                }
            }
            // A list's own headings take precedence over any nearby caption.
            if (row.kind == Kind::ListBox && *row.caption != '\0') {
                name = parts(shown(row.caption)).join(QStringLiteral(", "));
            } else if (best != nullptr) {
                QWidget* caption = form.widget(QString::fromUtf8(best->name));
                if (auto* label = qobject_cast<QLabel*>(caption)) {
                    // As the buddy, the control also receives focus through the label's mnemonic.
                    label->setBuddy(w);
                    name = label->text();
                } else {
                    name = qobject_cast<QAbstractButton*>(caption)->text();
                }
            } else if (row.kind == Kind::PopupMenu) {
                name = qobject_cast<QComboBox*>(w)->itemText(0);
            }
            break;
        }
        }
        // A trailing colon is dropped, so "Password:" gives "Password"; an empty result leaves the
        // accessible name unset.
        name = name.trimmed();
        if (name.endsWith(QLatin1Char(':'))) {
            name.chop(1);
        }
        if (!name.isEmpty()) {
            w->setAccessibleName(name);
        }
    }
}

// Tab goes through the controls as they are read: line by line from the top, each line from
// the left (controls whose tops are a few points apart stand on one line).
void orderTabs(const Form& form, std::span<const ControlSpec> table) {
    // Only controls that take Tab focus are ordered; plain labels and other unfocusable widgets
    // are left out.
    std::vector<const ControlSpec*> rows;
    for (const ControlSpec& row : table) {
        if (form.widget(QString::fromUtf8(row.name))->focusPolicy() & Qt::TabFocus) {
            rows.push_back(&row);
        }
    }
    // Stable sorts keep table order among equal tops and, below, among equal lefts.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ControlSpec* a, const ControlSpec* b) { return a->top < b->top; });
    constexpr int kLine = 8;
    for (size_t start = 0; start < rows.size();) {
        size_t end = start + 1;
        // A line gathers rows whose tops are less than 8 points below its first row's top, not the
        // previous row's: tops 10, 14 and 17 form one line, while 19 starts a new one.
        while (end < rows.size() && rows[end]->top - rows[start]->top < kLine) {
            ++end;
        }
        std::stable_sort(
            rows.begin() + static_cast<std::ptrdiff_t>(start),
            rows.begin() + static_cast<std::ptrdiff_t>(end),
            [](const ControlSpec* a, const ControlSpec* b) { return a->left < b->left; });
        start = end;
    }
    for (size_t i = 1; i < rows.size(); ++i) {
        // Chaining consecutive pairs sets the whole order, each call putting the second widget
        // right after the first.
        QWidget::setTabOrder(form.widget(QString::fromUtf8(rows[i - 1]->name)),
                             form.widget(QString::fromUtf8(rows[i]->name)));
    }
}

} // namespace

void placeForm(const Form& form, QPoint origin, std::span<const ControlSpec> table, QSize extra) {
    // Negative extra counts as none, so a page smaller than its table never shrinks controls:
    // extra (-20, 30) moves and grows only vertically, by 30.
    const int dx = std::max(0, extra.width());
    const int dy = std::max(0, extra.height());
    std::vector<QRect> places;
    places.reserve(table.size());
    for (const ControlSpec& row : table) {
        QRect r(placeOf(row, origin), scaled(QSize(row.width, row.height)));
        if (row.flags & kFollowRight) {
            r.translate(dx, 0);
        }
        if (row.flags & kFollowBottom) {
            r.translate(0, dy);
        }
        if (row.flags & kGrowWidth) {
            r.setWidth(r.width() + dx);
        }
        if (row.flags & kGrowHeight) {
            r.setHeight(r.height() + dy);
        }
        places.push_back(r);
    }
    // Captions wider than their place: a button widens about its centre; a label or check box
    // to the right, or to the left or about its centre when that runs into no neighbour on its
    // line. A label with no such room wraps onto a second line within the free room of its line.
    int limit = 0;
    // Captions may grow up to the furthest control edge or the parent's width, whichever is
    // larger.
    for (const QRect& r : places) {
        limit = std::max(limit, r.right() + 1);
    }
    if (!table.empty()) {
        if (const QWidget* parent = form.widget(QString::fromUtf8(table[0].name))->parentWidget()) {
            limit = std::max(limit, parent->width());
        }
    }
    // Group boxes are never neighbours, nor are controls nested inside or around this one.
    auto neighbour = [&](size_t self, size_t j) {
        // Hidden controls count: they are shown in another state of the page.
        return j != self && table[j].kind != Kind::GroupBox && !places[j].contains(places[self]) &&
               !places[self].contains(places[j]);
    };
    auto fits = [&](size_t self, const QRect& r) {
        if (r.left() < 0 || r.right() >= limit) {
            return false;
        }
        // A grown caption keeps a little gap to its neighbours, so that two texts never read
        // as one ("Enter New" and "Password:").
        const int gap = scaled(3);
        const QRect near = r.adjusted(-gap, 0, gap, 0);
        const QRect was = places[self].adjusted(-gap, 0, gap, 0);
        for (size_t j = 0; j < table.size(); ++j) {
            // Only neighbours that were clear of the original place with its gap can reject a try,
            // so overlaps already in the table do not stop a caption from growing.
            if (neighbour(self, j) && near.intersects(places[j]) && !was.intersects(places[j])) {
                return false;
            }
        }
        return true;
    };
    for (size_t i = 0; i < table.size(); ++i) {
        const ControlSpec& row = table[i];
        if (!showsText(row.kind)) {
            continue;
        }
        QWidget* w = form.widget(QString::fromUtf8(row.name));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Wrapping is switched off first so the label's size hint, and so textWidth, is its
            // one-line width, also when placeForm runs again.
            label->setWordWrap(false); // measured on one line; wrapped again below if need be
        }
        QRect& r = places[i];
        const int needed = textWidth(w);
        if (needed <= r.width()) {
            continue;
        }
        // With a place 60 wide and text needing 75, more is 15: right adds 15 on the right, left
        // adds 15 on the left, centre 7 on the left and 8 on the right.
        const int more = needed - r.width();
        const QRect right = r.adjusted(0, 0, more, 0);
        const QRect left = r.adjusted(-more, 0, 0, 0);
        const QRect centre = r.adjusted(-more / 2, 0, more - more / 2, 0);
        if (row.kind == Kind::PushButton) {
            // About its centre, kept inside its parent.
            r = centre.translated(std::min(0, limit - 1 - centre.right()), 0);
            r.moveLeft(std::max(0, r.left()));
            continue;
        }
        // Uncentred captions try growing right first, centred ones about their centre first; the
        // first try that fits is kept.
        std::vector<QRect> tries{right, left, centre};
        if (row.flags & kCentered) {
            tries = {centre, right, left};
        }
        const auto found =
            std::find_if(tries.begin(), tries.end(), [&](const QRect& t) { return fits(i, t); });
        auto* label = qobject_cast<QLabel*>(w);
        // A check box or label button that fits nowhere still grows to the right; only a label
        // goes on to wrapping.
        if (found != tries.end() || label == nullptr) {
            r = found != tries.end() ? *found : right;
            continue;
        }
        // The free room of the line, between the nearest neighbours.
        int lo = 0;
        int hi = limit;
        for (size_t j = 0; j < table.size(); ++j) {
            const QRect& o = places[j];
            // Only neighbours overlapping the label vertically bound its line, and each side keeps
            // a scaled gap of 4.
            if (!neighbour(i, j) || o.bottom() < r.top() || o.top() > r.bottom()) {
                continue;
            }
            if (o.right() < r.left()) {
                lo = std::max(lo, o.right() + 1 + scaled(4));
            } else if (o.left() > r.right()) {
                hi = std::min(hi, o.left() - scaled(4));
            }
        }
        label->setWordWrap(true);
        // The wrapped label takes the whole free room, at least its old width, and at least the
        // height its text needs at that width, centred on its old middle.
        const int width = std::max(r.width(), hi - lo);
        const int height = std::max(r.height(), label->heightForWidth(width));
        r = QRect(lo, r.center().y() - height / 2, width, height);
    }
    for (size_t i = 0; i < table.size(); ++i) {
        // Widgets move only here; within the loop, later captions were tested against the places
        // earlier ones had already grown to.
        form.widget(QString::fromUtf8(table[i].name))->setGeometry(places[i]);
    }
}

void buildForm(Form& form, QWidget* parent, QPoint origin, std::span<const ControlSpec> table) {
    for (const ControlSpec& row : table) {
        QWidget* w = create(row, parent);
        const QString name = QString::fromUtf8(row.name);
        w->setObjectName(name);
        // The font is set before placing so textWidth measures with the row's size and weight:
        // fontSize 12 at scale 1.5 is set as 18 pixels.
        QFont font = w->font();
        font.setPixelSize(scaled(row.fontSize));
        font.setBold(row.flags & kBold);
        w->setFont(font);
        w->setEnabled(!(row.flags & kDisabled));
        if (row.flags & kHidden) {
            w->hide();
        }
        form.add(name, w);
    }
    // Every control must be in the Form before placing, naming and tab ordering, since each step
    // looks controls up by name.
    placeForm(form, origin, table);
    describeForm(form, table);
    orderTabs(form, table);
    // One filter serves all buttons and popups; parented to parent, it is deleted with it.
    auto* keys = new ControlKeys(parent);
    for (const ControlSpec& row : table) {
        if (row.kind == Kind::PushButton || row.kind == Kind::PopupMenu) {
            form.widget(QString::fromUtf8(row.name))->installEventFilter(keys);
        }
    }
}

TabPanel::TabPanel(const QStringList& tabs, QWidget* parent) : QWidget(parent) {
    tabBar_ = new QTabBar(this);
    // Without a base line or expansion the bar keeps its natural width, which resizeEvent centres.
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    for (const QString& t : tabs) {
        tabBar_->addTab(QCoreApplication::translate("Form", t.toUtf8().constData()));
        auto* page = new QWidget(this);
        // Page object names carry the untranslated tab text.
        page->setObjectName(QStringLiteral("page:") + t);
        pages_.push_back(page);
    }
    // Raised above the pages, which cover the whole panel including the bar's strip.
    tabBar_->raise();
    // Connected after the tabs are added, so building the bar emits no currentChanged.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        showPage(index);
        emit currentChanged(index);
    });
    showPage(0);
}

int TabPanel::currentIndex() const {
    return tabBar_->currentIndex();
}

void TabPanel::setCurrentIndex(int index) {
    tabBar_->setCurrentIndex(index);
}

void TabPanel::showPage(int index) {
    for (int i = 0; i < pages_.size(); ++i) {
        pages_[i]->setVisible(i == index);
    }
    // Raised again so a page just shown never covers the tabs.
    tabBar_->raise();
}

void TabPanel::resizeEvent(QResizeEvent*) {
    const QSize hint = tabBar_->sizeHint();
    // The bar is centred horizontally at its hinted size; every page then gets the full panel
    // rectangle.
    tabBar_->setGeometry((width() - hint.width()) / 2, 0, hint.width(), hint.height());
    for (QWidget* page : pages_) {
        const QSize old = page->size();
        page->setGeometry(rect());
        if (page->isHidden() && old != page->size()) {
            // A hidden page would hear of its new size only when shown: its controls are placed
            // now, so that every page stands ready.
            QResizeEvent resized(page->size(), old);
            QCoreApplication::sendEvent(page, &resized);
        }
    }
}

void TabPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts halfway down the tab bar, so the tabs sit across its top edge.
    const int top = tabBar_->sizeHint().height() / 2;
    frame.rect = rect().adjusted(0, top, 0, 0);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

} // namespace quorvel::app
