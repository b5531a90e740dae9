<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Form</name>
    <message>
        <source>LOGIN</source>
        <translation>ANMELDUNG</translation>
    </message>
    <message>
        <source>Records</source>
        <translation>Einträge</translation>
    </message>
    <message>
        <source>Encrypt Doc's</source>
        <translation>Dokumente verschlüsseln</translation>
    </message>
    <message>
        <source>Encrypt Notes</source>
        <translation>Notizen verschlüsseln</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Working</source>
        <translation>In Arbeit</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Confirm Password:</source>
        <translation>Passwort bestätigen:</translation>
    </message>
    <message>
        <source>Wrong password.</source>
        <translation>Falsches Passwort.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Show Category:</source>
        <translation>Kategorie zeigen:</translation>
    </message>
    <message>
        <source>Title|Category</source>
        <translation>Titel|Kategorie</translation>
    </message>
    <message>
        <source>Select Category:</source>
        <translation>Kategorie wählen:</translation>
    </message>
    <message>
        <source>    Entry Title:</source>
        <translation>    Eintragstitel:</translation>
    </message>
    <message>
        <source>Website Add:</source>
        <translation>Webadresse:</translation>
    </message>
    <message>
        <source>        Notes:</source>
        <translation>        Notizen:</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Verbergen</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Click Add to encrypt text files or to decrypt Quorvel encrypted files:</source>
        <translation>Hinzufügen wählt Textdateien zum Verschlüsseln oder von Quorvel verschlüsselte Dateien zum Entschlüsseln:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>Entschlüsseln</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Drag non-encrypted text file into box below or click File to open encrypted files or to save as encrypt:</source>
        <translation>Unverschlüsselte Textdatei in das Feld ziehen oder über Datei verschlüsselte Dateien öffnen oder verschlüsselt speichern:</translation>
    </message>
    <message>
        <source>Enter New</source>
        <translation>Neues</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Plenwick</source>
        <translation>Plenwick</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Auto Logout Timer:</source>
        <translation>Abmelden nach:</translation>
    </message>
    <message>
        <source>Backup File Location: </source>
        <translation>Sicherungsort: </translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Check for update on startup</source>
        <translation>Beim Start nach Updates suchen</translation>
    </message>
    <message>
        <source>Building Pages:</source>
        <translation>Seiten werden erstellt:</translation>
    </message>
    <message>
        <source>Downloading New Update to Desktop:</source>
        <translation>Neues Update wird auf den Schreibtisch geladen:</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Page Setup</source>
        <translation>Seite einrichten</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Import CSV…</source>
        <translation>CSV importieren…</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>CSV exportieren…</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Widerrufen</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Find…</source>
        <translation>Suchen…</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Anpassen</translation>
    </message>
    <message>
        <source>Add Category</source>
        <translation>Kategorie hinzufügen</translation>
    </message>
    <message>
        <source>Remove Category</source>
        <translation>Kategorie entfernen</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>About Quorvel…</source>
        <translation>Über Quorvel…</translation>
    </message>
    <message>
        <source>Check for Updates..</source>
        <translation>Nach Updates suchen..</translation>
    </message>
    <message>
        <source>Backup or Restore..</source>
        <translation>Sichern oder Wiederherstellen..</translation>
    </message>
    <message>
        <source>Backup or Restore</source>
        <translation>Sichern oder Wiederherstellen</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Incorrect password!! Please try again</source>
        <translation>Falsches Passwort!! Bitte erneut versuchen</translation>
    </message>
    <message>
        <source>Empty Password!! Please select user and try again</source>
        <translation>Leeres Passwort!! Bitte Benutzer wählen und erneut versuchen</translation>
    </message>
    <message>
        <source>Name has already been taken.</source>
        <translation>Dieser Name ist bereits vergeben.</translation>
    </message>
    <message>
        <source>Passwords does not match, please re-enter.</source>
        <translation>Die Passwörter stimmen nicht überein, bitte erneut eingeben.</translation>
    </message>
    <message>
        <source>This name can not be used, please choose another.</source>
        <translation>Dieser Name kann nicht verwendet werden, bitte einen anderen wählen.</translation>
    </message>
    <message>
        <source>Password Changed...</source>
        <translation>Passwort geändert...</translation>
    </message>
    <message>
        <source>Problem loading user information..</source>
        <translation>Problem beim Laden der Benutzerdaten..</translation>
    </message>
    <message>
        <source>Problem loading user information....</source>
        <translation>Problem beim Laden der Benutzerdaten....</translation>
    </message>
    <message>
        <source>Problem saving user information..</source>
        <translation>Problem beim Speichern der Benutzerdaten..</translation>
    </message>
    <message>
        <source>Are you sure you want to logout ?</source>
        <translation>Wirklich abmelden ?</translation>
    </message>
    <message>
        <source>Can't find Quorvel's Preference file!</source>
        <translation>Die Einstellungsdatei von Quorvel wurde nicht gefunden!</translation>
    </message>
    <message>
        <source>Can't save Quorvel's Preference file!</source>
        <translation>Die Einstellungsdatei von Quorvel kann nicht gespeichert werden!</translation>
    </message>
    <message>
        <source>Can't find file...</source>
        <translation>Datei nicht gefunden...</translation>
    </message>
    <message>
        <source>Database has been updated, please restart Quorvel Pro.</source>
        <translation>Die Datenbank wurde aktualisiert, bitte Quorvel Pro neu starten.</translation>
    </message>
    <message>
        <source>Decryption complete...</source>
        <translation>Entschlüsselung abgeschlossen...</translation>
    </message>
    <message>
        <source>Decryption stopped...</source>
        <translation>Entschlüsselung angehalten...</translation>
    </message>
    <message>
        <source>Encryption complete...</source>
        <translation>Verschlüsselung abgeschlossen...</translation>
    </message>
    <message>
        <source>Encryption stopped...</source>
        <translation>Verschlüsselung angehalten...</translation>
    </message>
    <message>
        <source>Entry Title is blank or the same as another entry!</source>
        <translation>Der Eintragstitel ist leer oder gleicht dem eines anderen Eintrags!</translation>
    </message>
    <message>
        <source>Invalid pathname!</source>
        <translation>Ungültiger Pfad!</translation>
    </message>
    <message>
        <source>No New Updates are available</source>
        <translation>Keine neuen Updates verfügbar</translation>
    </message>
    <message>
        <source>A New Update is available, download it now?</source>
        <translation>Ein neues Update ist verfügbar, jetzt herunterladen?</translation>
    </message>
    <message>
        <source>Nobody is signed in.</source>
        <translation>Niemand ist angemeldet.</translation>
    </message>
    <message>
        <source>Problem with Saving Entry, please try again..</source>
        <translation>Problem beim Speichern des Eintrags, bitte erneut versuchen..</translation>
    </message>
    <message>
        <source>Problem with Saving Entry, remove entry and try again..</source>
        <translation>Problem beim Speichern des Eintrags, Eintrag entfernen und erneut versuchen..</translation>
    </message>
    <message>
        <source>Problem with saving entry...</source>
        <translation>Problem beim Speichern des Eintrags...</translation>
    </message>
    <message>
        <source>A category name or label cannot contain a line break.</source>
        <translation>Ein Kategoriename oder eine Bezeichnung darf keinen Zeilenumbruch enthalten.</translation>
    </message>
    <message>
        <source>A category with this name already exists.</source>
        <translation>Eine Kategorie mit diesem Namen gibt es bereits.</translation>
    </message>
    <message>
        <source>Please enter a name for the new category.</source>
        <translation>Bitte einen Namen für die neue Kategorie eingeben.</translation>
    </message>
    <message>
        <source>There is no custom category with this name.</source>
        <translation>Es gibt keine eigene Kategorie mit diesem Namen.</translation>
    </message>
    <message>
        <source>The categories could not be saved, please try again.</source>
        <translation>Die Kategorien konnten nicht gespeichert werden, bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Can't open find categories!</source>
        <translation>Kategorien können nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>The data file does not exist!</source>
        <translation>Die Datendatei existiert nicht!</translation>
    </message>
    <message>
        <source>This file has already been selected.</source>
        <translation>Diese Datei wurde bereits ausgewählt.</translation>
    </message>
    <message>
        <source>The file is not UTF-8 text.</source>
        <translation>Die Datei ist kein UTF-8-Text.</translation>
    </message>
    <message>
        <source>The backup was cancelled.</source>
        <translation>Die Sicherung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>There are no data files to back up.</source>
        <translation>Es gibt keine Datendateien zum Sichern.</translation>
    </message>
    <message>
        <source>The restore was cancelled. Nothing was changed.</source>
        <translation>Die Wiederherstellung wurde abgebrochen. Nichts wurde geändert.</translation>
    </message>
    <message>
        <source>The download was interrupted before it was complete, please try again.</source>
        <translation>Der Download wurde vor dem Ende unterbrochen, bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>The update could not be placed on the Desktop, please try again.</source>
        <translation>Das Update konnte nicht auf den Schreibtisch gelegt werden, bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>The entry could not be removed: the data files could not be written (is the disk full?).</source>
        <translation>Der Eintrag konnte nicht entfernt werden: die Datendateien konnten nicht geschrieben werden (ist der Datenträger voll?).</translation>
    </message>
</context>
</TS>
