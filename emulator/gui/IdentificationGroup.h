#pragma once
// The configuration dialog's group of what the device tells of itself when a master reads
// its identification. Extended objects are kept as they are: the project file holds them.
#include "modbus/wire/DeviceIdentity.h"

#include <QGroupBox>

#include <string>
#include <utility>
#include <vector>

class QLineEdit;

class TIdentificationGroup : public QGroupBox {
public:
    TIdentificationGroup();

    QLineEdit* VendorNameEdit;
    QLineEdit* ProductCodeEdit;
    QLineEdit* RevisionEdit;
    QLineEdit* VendorUrlEdit;
    QLineEdit* ProductNameEdit;
    QLineEdit* ModelNameEdit;
    QLineEdit* ApplicationNameEdit;

    void Show(const TDeviceIdentity& Identity);
    /// Identity with the fields' texts.
    void Store(TDeviceIdentity& Identity) const;

private:
    // Each field with the object it edits.
    std::vector<std::pair<QLineEdit*, std::string TDeviceIdentity::*>> Fields() const;
};
