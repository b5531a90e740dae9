#pragma once
// The about window `AquaAboutBox`, the link label `StaticURL` and the maker's link on the login
// page (`StaticText5`).

#include "about/about.hpp"
#include "app/form.hpp"

#include <QDialog>
#include <QLabel>

#include <functional>
#include <string>
#include <vector>

namespace quorvel::platform {
class Services;
}

namespace quorvel::about::gui {

// A label that opens its URL (or its own caption when the URL is empty) when the mouse button is
// released over it: blue at rest, magenta under the pointer, red while pressed; underlined.
class StaticURL : public QLabel {
    Q_OBJECT
public:
    using Opener = std::function<void(const std::string& url)>;
    StaticURL(Opener opener, QWidget* parent);

    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }
    Rgb colour() const { return colour_; }

    // Open: the colour at rest and the underline.
    void open();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setColour(Rgb colour);

    Opener opener_;
    QString url_;
    Rgb colour_{0, 0, 0};
};

class AquaAboutBox : public QDialog {
    Q_OBJECT
public:
    AquaAboutBox(const AboutTexts& texts, StaticURL::Opener opener, QWidget* parent);

    // Hides a control of the window and closes the gap it leaves (see about::hideControl).
    void hideControl(QWidget* control);

    const app::Form& form() const { return form_; }
    StaticURL* homePage() const { return homePage_; }

private:
    app::Form form_;
    std::vector<QWidget*> order_; // the controls in the window's order
    StaticURL* homePage_;
};

// Shows the about box, creating it on first use; "OK" only hides it.
class About : public QObject {
    Q_OBJECT
public:
    About(platform::Services& services, update::Site site, QWidget* window);
    void AppleAbout_Action();
    AquaAboutBox* box() const { return box_; }

private:
    platform::Services& services_;
    update::Site site_;
    QWidget* window_;
    AquaAboutBox* box_ = nullptr;
};

// The maker's name on the login page: opens the web site on press (not on release).
class MakerLink : public QObject {
    Q_OBJECT
public:
    MakerLink(QLabel* label, platform::Services& services, update::Site site);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::Services& services_;
    update::Site site_;
};

} // namespace quorvel::about::gui
