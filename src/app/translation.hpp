#pragma once
// The window's language. The English texts are the program's own; a translation, built from
// resources/translations/quorvel_<language>.ts into the program, is chosen from LANGUAGE (its
// first entry) or else the desktop's locale. Texts that come from the core (messages of the
// model operations) are translated where the window shows them, under one context, so that the
// core and quorvel-cli stay English.

#include <QString>

#include <string_view>

class QCoreApplication;

namespace quorvel::app {

// The context of the core's texts in the translation files.
inline constexpr const char* kCoreContext = "Messages";

// Installs the translation for language ("de", "de_DE", ...; empty: LANGUAGE, then the
// locale). False when the program has none for it (English stays).
bool installTranslation(QCoreApplication& app, const QString& language = QString());

// A text of the core as the window shows it.
QString shownText(std::string_view english);

} // namespace quorvel::app
