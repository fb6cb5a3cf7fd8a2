#pragma once

#include "core/delivery/TFtpTarget.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSettings;

// Where "Загрузить на устройство по FTP..." sends the key file: the server's address (host or
// host:port), the user and password, the folder, FTPS with the certificate to trust, passive or active.
// Only a valid address and folder are accepted.
class TFtpUploadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFtpUploadDialog(const TFtpTarget &Target, QWidget *Parent = nullptr);
    TFtpTarget Target() const;
    // What the settings store remembers of the last upload: all but the password, which never goes there.
    static TFtpTarget Stored(const QSettings &Store);
    static void Store(QSettings &Store, const TFtpTarget &Target);

    void accept() override;

private:
    void ShowFault(const QString &Text);

    QLineEdit *Address = nullptr;
    QLineEdit *User = nullptr;
    QLineEdit *Password = nullptr;
    QLineEdit *Folder = nullptr;
    QCheckBox *Ftps = nullptr;
    QLineEdit *Certificate = nullptr;
    QCheckBox *Passive = nullptr;
    QLabel *Fault = nullptr;
    TFtpTarget Accepted;
};
