#pragma once

#include "core/params/TImportParams.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TUserDialogs;

// Edits the import parameters: CSV separator, header line, key column and default key type.
class TSetupDialog : public QDialog
{
    Q_OBJECT
public:
    // Dialogs shows the error box; the window passes its own so that tests can answer it.
    TSetupDialog(QWidget *parent, TImportParams *Params, TUserDialogs *Dialogs);
    ~TSetupDialog() override;

private slots:
    void accept() override;

private:
    bool ReadKeyColumn(int *Column) const;
    bool ReadSeparator(QChar *Separator) const;

    TImportParams &Params;
    TUserDialogs *Dialogs;
    QLineEdit *SepEdit = nullptr;
    QCheckBox *HeaderCheck = nullptr;
    QLineEdit *KeyColumnEdit = nullptr;
    QComboBox *KeyTypeBox = nullptr;
};
