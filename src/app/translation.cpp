/*
 * Chooses the window's language and installs the program's translation from the resources, then
 * Qt's own translation from the Qt installation, on the application. shownText looks up a core
 * text under kCoreContext, so installTranslation has to run before any core text is shown for the
 * translation to take effect.
 */
#include "app/translation.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quorvel::app {

namespace {

QString wantedLanguage() {
    // LANGUAGE is a list ("de:en"); its first entry counts.
    const QString list = qEnvironmentVariable("LANGUAGE");
    const QString first = list.section(QLatin1Char(':'), 0, 0);
    if (!first.isEmpty()) {
        return first;
    }
    return QLocale::system().name();
}

} // namespace

bool installTranslation(QCoreApplication& app, const QString& language) {
    const QLocale locale(language.isEmpty() ? wantedLanguage() : language);
    // The texts are already English, so English and the C locale need no translator and report
    // false.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
        return false;
    }
    // The translator has the application as its parent, so it lives as long as the application;
    // when loading fails it is deleted, so no empty translator is installed.
    auto* own = new QTranslator(&app);
    if (!own->load(locale, QStringLiteral("quorvel"), QStringLiteral("_"),
                   QStringLiteral(":/translations"))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    // Qt's own texts (the buttons of the standard dialogs), when the system has them.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    return true;
}

QString shownText(std::string_view english) {
    // The view need not end in a null byte, so its bytes are copied into a QByteArray, which
    // supplies one for translate.
    const QByteArray source(english.data(), static_cast<qsizetype>(english.size()));
    return QCoreApplication::translate(kCoreContext, source.constData());
}

} // namespace quorvel::app
