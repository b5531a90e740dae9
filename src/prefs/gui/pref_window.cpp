#include "prefs/gui/pref_window.hpp"

#include "app/dialog_host.hpp"
#include "prefs/gui/lock_panel.hpp"
#include "store/files.hpp"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace quorvel::prefs::gui {

namespace {

using K = app::Kind;
using namespace app;

constexpr QSize kWindowSize{380, 159};
// The sign-out settings go between the update box and "Done", which moves down by their height.
constexpr int kLockTop = 112;
constexpr int kLockHeight = 50;
constexpr int kMinuteMs = 60000;

const ControlSpec kPrefs[] = {
    {"StaticText1", K::Label, 152, 2, 75, 21, "Preferences", 12, kBold},
    {"StaticText3", K::Label, 20, 26, 98, 20, "Auto Logout Timer:", 10},
    {"TimeEditField", K::TextField, 230, 27, 57, 18, "", 10, kReadOnly},
    {"StaticText2", K::Label, 20, 60, 109, 20, "Backup File Location: ", 10},
    {"fileLocation", K::TextField, 132, 61, 155, 18, "", 10, kReadOnly},
    {"PushButton2", K::PushButton, 299, 60, 63, 20, "Change"},
    {"UpdateCheck", K::CheckBox, 20, 88, 180, 20, "Check for update on startup"},
    {"PushButton1", K::PushButton, 164, 129, 52, 20, "Done"},
};

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

PrefWindow::PrefWindow(PageContext& context, QTimer* logoutTimer, QWidget* parent)
    : QDialog(parent, Qt::Sheet), context_(context), logoutTimer_(logoutTimer) {
    setObjectName(QStringLiteral("PrefWindow"));
    setWindowTitle(QString());
    setWindowModality(Qt::WindowModal);
    setFixedSize(scaled(QSize(kWindowSize.width(), kWindowSize.height() + kLockHeight)));
    // The main window's end is the program's end: this window never keeps the program alive
    // and goes with the main window, its edits unstored.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    buildForm(form_, this, QPoint(0, 0), kPrefs);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("Slider1"));
    // The slider starts after its caption, however long the caption is in the user's language.
    QRect slider = scaled(QRect(117, 30, 105, 16));
    slider.setLeft(
        std::max(slider.left(),
                 form_.widget(QStringLiteral("StaticText3"))->geometry().right() + scaled(4)));
    slider_->setGeometry(slider);
    slider_->setRange(0, kMaxMinutes);
    slider_->setSingleStep(1);
    slider_->setPageStep(20);
    form_.add(slider_->objectName(), slider_);

    time_ = form_.get<QLineEdit>(QStringLiteral("TimeEditField"));
    location_ = form_.get<QLineEdit>(QStringLiteral("fileLocation"));
    update_ = form_.get<QCheckBox>(QStringLiteral("UpdateCheck"));
    time_->setText(q(kOff)); // the slider starts at 0

    lock_ = new LockPanel(this);
    lock_->setFont(form_.widget(QStringLiteral("StaticText3"))->font()); // as the window's labels
    // Below the update check and as large as its texts need at the window's font.
    const int lockTop = std::max(scaled(kLockTop), update_->geometry().bottom() + scaled(4));
    const int lockHeight = std::max(scaled(kLockHeight), lock_->sizeHint().height());
    const int width = std::max(scaled(kWindowSize.width()), lock_->sizeHint().width());
    lock_->setGeometry(0, lockTop, width, lockHeight);
    QWidget* done = form_.widget(QStringLiteral("PushButton1"));
    const int doneShift = lockTop + lockHeight - scaled(kLockTop);
    done->move(done->x(), done->y() + doneShift);
    setFixedSize(width, scaled(kWindowSize.height()) + doneShift);

    connect(slider_, &QSlider::valueChanged, this, &PrefWindow::Slider1_ValueChanged);
    connect(form_.get<QPushButton>(QStringLiteral("PushButton1")), &QPushButton::clicked, this,
            &PrefWindow::PushButton1_Action);
    connect(form_.get<QPushButton>(QStringLiteral("PushButton2")), &QPushButton::clicked, this,
            &PrefWindow::PushButton2_Action);
    hide();
}

bool PrefWindow::LoadPrefs(const std::filesystem::path& prefFile,
                           const std::filesystem::path& desktop) {
    prefFile_ = prefFile;
    std::error_code ec;
    const auto stored = readPrefs(prefFile, ec);
    if (ec) {
        context_.dialogs.message(kPrefsMissing);
    }
    const Prefs p = stored ? *stored : defaultPrefs(desktop.string());
    slider_->setValue(p.minutes);
    Slider1_ValueChanged(p.minutes); // also when the value was already there
    location_->setText(QString::fromStdString(p.backupLocation));
    update_->setChecked(p.checkForUpdate);
    // The sign-out settings live in their own file beside "Prefs".
    lock_->load(prefFile.parent_path() / std::string(kLockPrefsFile));
    hide();
    const bool check = stored && p.checkForUpdate;
    if (check) {
        emit updateCheckRequested();
    }
    return check;
}

void PrefWindow::Slider1_ValueChanged(int minutes) {
    if (minutes != 0) {
        time_->setText(QString::number(minutes) + QStringLiteral(" min"));
        // Setting the period starts the count anew from now.
        logoutTimer_->start(minutes * kMinuteMs);
    } else {
        time_->setText(q(kOff)); // the period stays as it is
    }
    autoTimer_ = minutes;
}

bool PrefWindow::autoLogoutArmed() const {
    return time_->text().compare(q(kOff), Qt::CaseInsensitive) != 0;
}

void PrefWindow::autoLogoutFired() {
    autoTimer_ = slider_->value();
    time_->setText(q(kOff));
}

Prefs PrefWindow::values() const {
    return Prefs{slider_->value(), location_->text().toStdString(), update_->isChecked()};
}

void PrefWindow::Preferences_Action() {
    show();
    raise();
    activateWindow();
    pref_ = true;
}

void PrefWindow::PushButton2_Action() {
    const auto chosen = context_.dialogs.chooseFolder("Choose the backup location");
    dataLocation_ = chosen ? QString::fromStdString(*chosen) : QString();
    if (!chosen) {
        return; // the field keeps its text
    }
    // The location is one line of "Prefs": a path that holds a line break cannot be kept.
    if (chosen->find_first_of("\r\n") != std::string::npos) {
        context_.dialogs.message("Invalid pathname!");
        return;
    }
    location_->setText(dataLocation_);
}

void PrefWindow::PushButton1_Action() {
    if (!prefFile_.empty()) {
        if (const auto parent = prefFile_.parent_path(); !parent.empty()) {
            (void)store::makeFolders(parent);
        }
        if (savePrefs(prefFile_, values())) {
            context_.dialogs.message(kPrefsNotSaved);
        }
        if (!lock_->save()) {
            context_.dialogs.message(kLockPrefsNotSaved);
        }
    }
    hide();
    pref_ = false;
    if (backupTool.compare(QStringLiteral("open"), Qt::CaseInsensitive) == 0) {
        context_.commands.action(QStringLiteral("BackupToolbar"))->setEnabled(true);
        backupTool = QStringLiteral("closed");
    }
    context_.commands.apply(SessionEvent::PrefsDone);
}

bool PrefWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Close) {
        hide();
        pref_ = false;
    }
    return QDialog::eventFilter(watched, event);
}

void PrefWindow::reject() {
    // There is no Cancel: closing the window stores what was edited, as "Done" does.
    if (pref_) {
        PushButton1_Action();
    } else {
        hide();
    }
}

void PrefWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

} // namespace quorvel::prefs::gui
