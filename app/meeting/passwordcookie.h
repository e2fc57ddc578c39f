#pragma once
#include <QString>

// The stored sign-in of the meeting server: the user name in group "Server"
// of a named settings file ("UserSettings"), the password in the desktop's
// protected secret store under the file's name, never in the file.
class PasswordCookie
{
public:
    PasswordCookie();

    // Loads the sign-in of the named file. A clear-text "pw" left by an older
    // release is moved into the secret store and removed from the file.
    // False when the settings store cannot be opened.
    bool parseConfiguration(const QString &fileName);
    void postCredentials(const QString &fileName, const QString &user, const QString &password);

    QString user;
    QString password;
};
