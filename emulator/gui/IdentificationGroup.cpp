#include "emulator/gui/IdentificationGroup.h"

#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// An object's value is at most what one answer holds.
constexpr int MaxObjectLength = 244;

QLineEdit* NewObjectField(QFormLayout* Layout, const char* Name, const char* Caption)
{
    auto* field = NamedField(new QLineEdit, Name, Caption);
    field->setMaxLength(MaxObjectLength);
    Layout->addRow(CaptionFor(field, Caption), field);
    return field;
}

} // namespace

TIdentificationGroup::TIdentificationGroup()
    : QGroupBox(QTr("Identification"))
{
    auto* layout = new QFormLayout(this);
    VendorNameEdit = NewObjectField(layout, "VendorNameEdit", N_("Vendor name"));
    ProductCodeEdit = NewObjectField(layout, "ProductCodeEdit", N_("Product code"));
    RevisionEdit = NewObjectField(layout, "RevisionEdit", N_("Revision"));
    VendorUrlEdit = NewObjectField(layout, "VendorUrlEdit", N_("Vendor URL"));
    ProductNameEdit = NewObjectField(layout, "ProductNameEdit", N_("Product name"));
    ModelNameEdit = NewObjectField(layout, "ModelNameEdit", N_("Model name"));
    ApplicationNameEdit = NewObjectField(layout, "ApplicationNameEdit", N_("User application name"));
}

std::vector<std::pair<QLineEdit*, std::string TDeviceIdentity::*>> TIdentificationGroup::Fields() const
{
    return { { VendorNameEdit, &TDeviceIdentity::VendorName }, { ProductCodeEdit, &TDeviceIdentity::ProductCode },
        { RevisionEdit, &TDeviceIdentity::MajorMinorRevision }, { VendorUrlEdit, &TDeviceIdentity::VendorUrl },
        { ProductNameEdit, &TDeviceIdentity::ProductName }, { ModelNameEdit, &TDeviceIdentity::ModelName },
        { ApplicationNameEdit, &TDeviceIdentity::UserApplicationName } };
}

void TIdentificationGroup::Show(const TDeviceIdentity& Identity)
{
    for (const auto& [field, object] : Fields())
        field->setText(QText(Identity.*object));
}

void TIdentificationGroup::Store(TDeviceIdentity& Identity) const
{
    for (const auto& [field, object] : Fields())
        Identity.*object = field->text().toStdString();
}
