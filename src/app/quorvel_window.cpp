#include "app/quorvel_window.hpp"

#include "store/folder_lock.hpp"

#include "about/gui/about_box.hpp"
#include "app/help_book.hpp"
#include "app/away_lock.hpp"
#include "app/main_form.hpp"
#include "backup/backup.hpp"
#include "backup/gui/backup_restore.hpp"
#include "crypt/gui/docs_page.hpp"
#include "crypt/gui/notes_page.hpp"
#include "prefs/gui/lock_panel.hpp"
#include "prefs/gui/pref_window.hpp"
#include "print/gui/printing.hpp"
#include "records/gui/records_tab.hpp"
#include "store/files.hpp"
#include "update/gui/updates.hpp"
#include "users/gui/login_panel.hpp"
#include "users/gui/logout.hpp"
#include "users/gui/users_page.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>

// The pictures are compiled into the static GUI library, whose resources must be registered
// by hand.
static void initResources() {
    Q_INIT_RESOURCE(quorvel);
}

namespace quorvel::app {

namespace {

// The work panel's pages, in tab order. A new page is its own files and one line here.
const PageKind kWorkPages[] = {
    pageKind<records::gui::RecordsTab>(),
    pageKind<crypt::gui::DocsPage>(),
    pageKind<crypt::gui::NotesPage>(),
    pageKind<users::gui::UsersPage>(),
};

// Between the user's name and the "Logout" box.
constexpr int kNameGap = 8;

} // namespace

Quorvel::Quorvel(store::Places places, platform::Dialogs& dialogs, platform::Services& services,
                 platform::Http& http, QWidget* parent)
    : QMainWindow(parent), places_(std::move(places)), dialogs_(dialogs), services_(services),
      http_(http), session_(store::Folder(places_.current)) {
    initResources();
    setObjectName(QStringLiteral("Quorvel"));
    setWindowTitle(QStringLiteral("Quorvel Pro"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel.svg")));
    commands_ = new Commands(this);
    context_ = std::make_unique<PageContext>(PageContext{
        session_, dialogs_, services_, http_, places_, *commands_, static_cast<Shell&>(*this)});
    buildForm();
    connectCommands();
    const update::Site site = update::siteFrom(store::processEnvironment());
    printing_ = new print::gui::Printing(*context_, page<records::gui::RecordsTab>(), this);
    updates_ = new update::gui::Updates(http_, dialogs_, places_, site, this);
    about_ = new about::gui::About(services_, site, this);
    new about::gui::MakerLink(form_.get<QLabel>(QStringLiteral("StaticText5")), services_, site);
    watchLockWaits();
    connect(commands_->action(QStringLiteral("AppleUpdate")), &QAction::triggered, updates_,
            &update::gui::Updates::AppleUpdate_Action);
    connect(commands_->action(QStringLiteral("AppleAbout")), &QAction::triggered, about_,
            &about::gui::About::AppleAbout_Action);

    logoutTimer_ = new QTimer(this);
    logoutTimer_->setObjectName(QStringLiteral("LogoutTimer"));
    logoutTimer_->setInterval(1000);
    logoutTimer_->start();
    // The preferences window exists from here on, hidden; its controls hold the live values.
    prefWindow_ = new prefs::gui::PrefWindow(*context_, logoutTimer_, this);
    connect(prefWindow_, &prefs::gui::PrefWindow::updateCheckRequested, updates_,
            &update::gui::Updates::startUpCheck);
    logout_->attachTimer(logoutTimer_, prefWindow_);
    connect(commands_->action(QStringLiteral("Preferences")), &QAction::triggered, prefWindow_,
            &prefs::gui::PrefWindow::Preferences_Action);
    // Signing out when the person walks away: the same sign-out as the auto-logout timer's.
    awayLock_ = new AwayLock(
        session_, [this] { signOut(SessionEvent::AutoLogout); }, this);
    prefs::gui::LockPanel& lock = prefWindow_->lockPanel();
    connect(&lock, &prefs::gui::LockPanel::changed, awayLock_, [this](const prefs::LockPrefs& p) {
        awayLock_->setIdleMinutes(p.idleMinutes);
        awayLock_->setSignOutOnLock(p.onScreenLock);
    });
    lock.setBusAvailable(awayLock_->connectSystemBuses());

    // The content area has the window's sizes; menu bar and toolbar come on top of it.
    const int chrome = menuBar()->sizeHint().height() + commands_->toolBar()->sizeHint().height();
    const QSize start = scaled(kWindowSize);
    content_->setMinimumSize(start);
    resize(start.width(), start.height() + chrome);
    content_->resize(start);
    relayout();
}

Quorvel::~Quorvel() {
    store::setLockWaitObserver(nullptr);
    // The pages go before the widgets they hold.
    backup_.reset();
    logout_.reset();
    pages_.clear();
}

void Quorvel::buildForm() {
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    setCentralWidget(content_);
    content_->installEventFilter(this);

    loginPanel_ = new TabPanel({QStringLiteral("LOGIN")}, content_);
    loginPanel_->setObjectName(QStringLiteral("LoginTabPanel"));
    loginPanel_->setGeometry(scaled(kLoginPanelPlace));
    auto login = std::make_unique<users::gui::LoginPanel>(
        *context_, PageArea{loginPanel_->page(0), kLoginPanelPlace.topLeft()});
    loginHandler_ = login.get();
    pages_.push_back(std::move(login));

    QStringList tabs;
    for (const PageKind& kind : kWorkPages) {
        tabs << QString::fromUtf8(kind.tab);
    }
    workPanel_ = new TabPanel(tabs, content_);
    workPanel_->setObjectName(QStringLiteral("QuorvelSelTabPanel"));
    workPanel_->setGeometry(scaled(kWorkPanelPlace));
    for (int i = 0; i < workPanel_->count(); ++i) {
        pages_.push_back(
            kWorkPages[i].make(*context_, PageArea{workPanel_->page(i), kWorkPanelPlace.topLeft(),
                                                   kWorkPanelPlace.size()}));
    }
    workPanel_->hide();

    app::buildForm(form_, content_, QPoint(0, 0), windowControls());
    form_.add(loginPanel_->objectName(), loginPanel_);
    form_.add(workPanel_->objectName(), workPanel_);
    nameLabel_ = form_.get<QLabel>(QStringLiteral("nameStaticText"));
    nameLabel_->setTextFormat(Qt::PlainText);
    logout_ = std::make_unique<users::gui::Logout>(
        *context_, form_.get<QCheckBox>(QStringLiteral("LogoutCheckBox")));
    backup_ = std::make_unique<backup::gui::BackupRestore>(
        *context_, this, [this] { return backupLocation(); }, [this] { reloadInstallation(); });

    // Clicks on the background of the panels' pages drag the window too.
    for (TabPanel* panel : {loginPanel_, workPanel_}) {
        panel->installEventFilter(this);
        for (int i = 0; i < panel->count(); ++i) {
            panel->page(i)->installEventFilter(this);
        }
    }
}

QWidget* Quorvel::findControl(const QString& name) const {
    if (form_.has(name)) {
        return form_.widget(name);
    }
    for (const auto& page : pages_) {
        if (page->form().has(name)) {
            return page->form().widget(name);
        }
    }
    throw std::out_of_range("no control named " + name.toStdString());
}

void Quorvel::connectCommands() {
    connect(commands_->action(QStringLiteral("FileClose")), &QAction::triggered, this,
            &QWidget::close);
    // Quitting closes the window, which runs its closing steps.
    connect(commands_->action(QStringLiteral("FileQuit")), &QAction::triggered, this, [this] {
        close();
        QApplication::quit();
    });
    connect(commands_->action(QStringLiteral("HelpBook")), &QAction::triggered, this,
            [this] { openHelpBook(helpBookCandidates(), dialogs_, services_); });
}

void Quorvel::open() {
    // Automatic enabling of the category commands is off until sign-in.
    commands_->apply(SessionEvent::StartUp);
    session_.installation().AddedCustomUpdate();
    announce([](Page& p) { p.categoriesChanged(); });
    loadUsers();
    currentUser_ = store::findAccountName(places_.desktop);
    if (places_.data.empty() || places_.current.empty()) {
        dialogs_.message("Can't find Quorvel's Preference file!");
        return;
    }
    // A failure to create the folder is not reported: the preferences are then simply absent.
    (void)store::makeFolders(places_.data);
    prefFile_ = places_.data / "Prefs";
    loadPrefs();
}

void Quorvel::announce(const std::function<void(Page&)>& step) {
    for (const auto& page : pages_) {
        step(*page);
    }
}

void Quorvel::loadUsers() {
    (void)store::makeFolders(places_.current);
    dialogs_.show(session_.installation().LoadQuorvel().messages);
    loginHandler_->LoadPass();
}

void Quorvel::enterSignedIn() {
    commands_->apply(SessionEvent::SignIn);
    awayLock_->activity(); // a new session counts from its start
    workPanel_->show();
    form_.widget(QStringLiteral("LogoutCheckBox"))->setEnabled(true);
    loginPanel_->hide();
    for (const auto& page : pages_) {
        page->signedIn();
        if (closed_) {
            return; // the records asked the program to end
        }
    }
    showUserName();
}

void Quorvel::signOut(SessionEvent path) {
    // A dialog open under the sign-out (the timer fires inside its event loop) goes first.
    dialogs_.closeAll();
    showSignedOut();
    auto* box = form_.get<QCheckBox>(QStringLiteral("LogoutCheckBox"));
    box->setChecked(false);
    box->setEnabled(false);
    session_.signOut();
    announce([path](Page& p) { p.signedOut(path); });
    if (reloadsCategories(path)) {
        session_.installation().AddedCustomUpdate();
        announce([](Page& p) { p.categoriesChanged(); });
    }
    loadUsers();
    showUserName();
    commands_->apply(path);
}

void Quorvel::watchLockWaits() {
    // Shown at the foot of the window while another program keeps the data folder: the wait
    // itself happens where the data is read or written.
    waitLabel_ = new QLabel(this);
    waitLabel_->setObjectName(QStringLiteral("LockWaitText"));
    waitLabel_->setAccessibleName(tr("Waiting for another Quorvel program"));
    waitLabel_->setAutoFillBackground(true);
    waitLabel_->hide();
    store::setLockWaitObserver([this](const store::LockWait& wait) {
        const auto show = [this, kind = wait.kind] { showLockWait(kind); };
        if (QThread::currentThread() == thread()) {
            show();
        } else {
            QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
        }
    });
}

void Quorvel::showLockWait(store::LockWait::Kind kind) {
    switch (kind) {
    case store::LockWait::Kind::Started:
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        waitLabel_->setText(tr("Waiting for another Quorvel program..."));
        waitLabel_->adjustSize();
        waitLabel_->move(kNameGap, height() - waitLabel_->height() - kNameGap);
        waitLabel_->show();
        waitLabel_->raise();
        waitLabel_->repaint();
        break;
    case store::LockWait::Kind::Tick:
        waitLabel_->repaint();
        break;
    case store::LockWait::Kind::Ended:
        waitLabel_->hide();
        QGuiApplication::restoreOverrideCursor();
        break;
    }
}

void Quorvel::logoutDeclined() {
    announce([](Page& p) { p.logoutDeclined(); });
}

void Quorvel::quit() {
    close();
    QApplication::quit();
}

void Quorvel::showUserName() {
    if (nameLabel_ == nullptr) {
        return;
    }
    const auto* user = session_.user();
    if (user == nullptr) {
        nameLabel_->clear();
        nameLabel_->setToolTip(QString());
        return;
    }
    const QString full = QStringLiteral("User: ") + QString::fromStdString(user->name());
    // The label may take the room up to the "Logout" box; a longer name is elided in the middle
    // and shown whole in the tool tip.
    const QWidget* box = form_.widget(QStringLiteral("LogoutCheckBox"));
    const int room = std::max(nameLabel_->width(), box->x() - kNameGap - nameLabel_->x());
    nameLabel_->resize(room, nameLabel_->height());
    const QString shown = nameLabel_->fontMetrics().elidedText(full, Qt::ElideMiddle, room);
    nameLabel_->setText(shown);
    nameLabel_->setToolTip(shown == full ? QString() : full);
}

void Quorvel::loadPrefs() {
    // The third line of "Prefs" asks for the start-up update check (the window signals it).
    prefWindow_->LoadPrefs(prefFile_, places_.desktop);
}

std::filesystem::path Quorvel::backupLocation() const {
    // The live value of the preferences window; the desktop when it holds none.
    const std::string location = prefWindow_->values().backupLocation;
    return location.empty() ? places_.desktop : std::filesystem::path(location);
}

void Quorvel::reloadInstallation() {
    session_.installation().AddedCustomUpdate();
    announce([](Page& p) { p.categoriesChanged(); });
    loadUsers();
}

void Quorvel::showSignedOut() {
    loginPanel_->show();
    workPanel_->hide();
}

bool Quorvel::signedInShown() const {
    return !workPanel_->isHidden();
}

void Quorvel::closeSteps() {
    if (closed_) {
        return;
    }
    closed_ = true;
    backup::removeStaging(places_.current);
}

void Quorvel::closeEvent(QCloseEvent* event) {
    closeSteps();
    event->accept();
}

void Quorvel::relayout() {
    // Both panels take the room beyond the start size; the work panel gives it to its pages'
    // lists and text fields.
    const QSize size = content_->size();
    const QSize design = scaled(kWindowSize);
    const QSize extra = size - design;
    loginPanel_->setGeometry(
        QRect(scaled(kLoginPanelPlace.topLeft()), scaled(kLoginPanelPlace.size()) + extra));
    workPanel_->setGeometry(
        QRect(scaled(kWorkPanelPlace.topLeft()), scaled(kWorkPanelPlace.size()) + extra));
    // The window's own controls keep their distance from the bottom edge; the link label also
    // from the right edge, the logout box from the centre.
    const int dy = extra.height();
    const int dx = extra.width();
    for (const ControlSpec& row : windowControls()) {
        QPoint p = scaled(QPoint(row.left, row.top)) + QPoint(0, dy);
        const QString name = QString::fromUtf8(row.name);
        if (name == QLatin1String("StaticText5")) {
            p.rx() += dx;
        } else if (name == QLatin1String("LogoutCheckBox")) {
            p.rx() += size.width() / 2 - design.width() / 2;
        }
        form_.widget(name)->move(p);
    }
    showUserName();
}

bool Quorvel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        relayout();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            dragOffset_ = e->globalPosition().toPoint() - pos();
            dragging_ = true;
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (dragging_ && (e->buttons() & Qt::LeftButton)) {
            move(e->globalPosition().toPoint() - dragOffset_);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace quorvel::app
