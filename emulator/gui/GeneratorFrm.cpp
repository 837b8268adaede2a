/*
 * Edits the generator of one row or a range of rows, with a live preview. The fields are never
 * read one by one into a definition: FieldsChange joins them into the generator's text form and
 * lets ParseGenerator judge it, so the dialog follows the parser's rules. The result is held in
 * Generator, which is empty while the fields do not read and decides whether saving is possible.
 * FillParams rebuilds the parameter fields for a kind and ends in FieldsChange; SaveBtnClick
 * repeats the definition over the rows.
 */
#include "emulator/gui/GeneratorFrm.h"

#include "common/base/Errors.h"
#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "common/qt/SpinField.h"
#include "emulator/gui/GeneratorPreview.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The kinds as the dialog names them.
const char* KindCaption(TGeneratorKind Kind)
{
    switch (Kind) {
    case TGeneratorKind::Constant:
        return N_("Constant");
    case TGeneratorKind::Counter:
        return N_("Counter");
    case TGeneratorKind::Ramp:
        return N_("Ramp");
    case TGeneratorKind::Sine:
        return N_("Sine");
    case TGeneratorKind::Square:
        return N_("Square");
    case TGeneratorKind::Toggle:
        return N_("Toggle");
    case TGeneratorKind::Random:
        return N_("Random");
    case TGeneratorKind::Timestamp:
        return N_("Timestamp (s)");
    case TGeneratorKind::Uptime:
        return N_("Uptime (s)");
    case TGeneratorKind::Copy:
        return N_("Copy of a register");
    case TGeneratorKind::Replay:
        // Leaves the switch for the return at the end, so each path returns a caption.
        break;
    }
    return N_("Replay");
}

// What each parameter means, for its hint.
const char* ParamHint(const std::string& Name)
{
    static const std::pair<const char*, const char*> hints[] = {
        { "value", N_("The value written") },
        { "from", N_("The first value") },
        { "to", N_("The value at the end of each period") },
        { "step", N_("Added each period; for random: the largest move of a walk, 0 for uniform values") },
        { "limit", N_("The last value before the counter starts again") },
        { "period", N_("A number with ms, s, min or h") },
        { "shape", N_("saw or triangle") },
        { "offset", N_("Added to the value") },
        { "amplitude", N_("The largest distance from the offset") },
        { "phase", N_("Degrees") },
        { "low", N_("The value outside the duty") },
        { "high", N_("The value during the duty") },
        { "duty", N_("Percent of each period spent high") },
        { "min", N_("The smallest value") },
        { "max", N_("The largest value") },
        { "source", N_("TABLE:ADDRESS, for example holding:10") },
        { "scale", N_("The source is multiplied by this") },
        { "loop", N_("on: start again after the last sample") },
    };
    for (const auto& [name, hint] : hints)
        if (Name == name)
            return hint;
    // A parameter without an entry simply gets no tooltip.
    return nullptr;
}

// Builds the TABLE:ADDRESS key that ParseGenerator takes, such as "holding:10".
std::string RowKey(TMemoryTable Table, int32_t Address)
{
    return std::string(MemoryTableName(Table)) + ":" + std::to_string(Address);
}

} // namespace

TGeneratorFrm::TGeneratorFrm(
    TGeneratorSettings& Settings, const TReplaySeries& Series, TGeneratorRows Rows, QWidget* Parent)
    : QDialog(Parent)
    , Settings(Settings)
    , Series(Series)
    , Rows(Rows)
{
    setObjectName("GeneratorFrm");
    setWindowTitle(QTr("Generator"));
    const bool registers = HoldsRegisters(Rows.Table);

    RowsLabel = new QLabel(QString("%1 %2").arg(QText(MemoryTableName(Rows.Table)),
        Rows.First == Rows.Last ? QString::number(Rows.First) : QString("%1-%2").arg(Rows.First).arg(Rows.Last)));
    RowsLabel->setObjectName("RowsLabel");
    KindCombo = NamedField(new QComboBox, "KindCombo", N_("Kind"), N_("How the value moves"));
    // The enum value travels as item data, so the kind is found by value and does not depend on
    // the order of the list.
    for (const TGeneratorKind kind : GeneratorKinds())
        KindCombo->addItem(QTr(KindCaption(kind)), static_cast<int>(kind));
    TypeCombo = NamedField(
        new QComboBox, "TypeCombo", N_("Type"), N_("What the value is written as, over 1, 2 or 4 registers"));
    for (const TValueType type : ValueTypes())
        TypeCombo->addItem(ValueTypeName(type), static_cast<int>(type));
    TypeCombo->setEnabled(registers);
    TickEdit = NamedField(new TSpinField(TGeneratorSettings::MinTickMs, 3600000), "TickEdit", N_("Tick (ms)"),
        N_("How often every generator of the project writes its value"));
    TickEdit->setValue(Settings.TickMs);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QTr("Rows")), RowsLabel);
    form->addRow(CaptionFor(KindCombo, N_("Kind")), KindCombo);
    ParamLayout = new QFormLayout;
    form->addRow(ParamLayout);
    form->addRow(CaptionFor(TypeCombo, N_("Type")), TypeCombo);
    form->addRow(CaptionFor(TickEdit, N_("Tick (ms)")), TickEdit);

    Preview = new TGeneratorPreview;
    ErrorLabel = new QLabel;
    ErrorLabel->setObjectName("ErrorLabel");
    ErrorLabel->setWordWrap(true);
    SaveBtn = new QPushButton(QTr("Ok"));
    SaveBtn->setObjectName("SaveBtn");
    SaveBtn->setDefault(true);
    RemoveBtn = new QPushButton(QTr("Remove"));
    RemoveBtn->setObjectName("RemoveBtn");
    // Without this, Enter could trigger Remove while that button has the focus.
    RemoveBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveBtn);
    buttons->addWidget(RemoveBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Preview, 1);
    layout->addWidget(ErrorLabel);
    layout->addLayout(buttons);

    // The first row's generator, if any, fills the fields.
    const TGeneratorDefinition* current = FindGenerator(Settings, Rows.Table, Rows.First);
    const TGeneratorKind kind = current ? current->Kind : TGeneratorKind::Sine;
    KindCombo->setCurrentIndex(KindCombo->findData(static_cast<int>(kind)));
    TypeCombo->setCurrentIndex(TypeCombo->findData(static_cast<int>(current ? current->Type : TValueType::UInt16)));
    // Remove is offered when a generator starts on any of the rows, even if the first row has
    // none.
    RemoveBtn->setEnabled(
        std::any_of(Settings.Generators.begin(), Settings.Generators.end(), [&](const TGeneratorDefinition& s) {
            return s.Table == Rows.Table && s.Address >= Rows.First && s.Address <= Rows.Last;
        }));
    // FillParams ends in FieldsChange, which uses Preview, ErrorLabel and SaveBtn, so these must
    // exist by now. The combo boxes are connected only afterwards, so setting their indexes above
    // does not run the handlers on a half-built dialog.
    FillParams(current ? current->Params : DefaultParams(kind));

    connect(KindCombo, &QComboBox::currentIndexChanged, this, &TGeneratorFrm::KindComboChange);
    connect(TypeCombo, &QComboBox::currentIndexChanged, this, &TGeneratorFrm::FieldsChange);
    connect(SaveBtn, &QPushButton::clicked, this, &TGeneratorFrm::SaveBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TGeneratorFrm::RemoveBtnClick);
}

void TGeneratorFrm::KindComboChange()
{
    const auto kind = static_cast<TGeneratorKind>(KindCombo->currentData().toInt());
    const TGeneratorDefinition* current = FindGenerator(Settings, Rows.Table, Rows.First);
    // Coming back to the kind the first row already has shows its stored parameters again instead
    // of the defaults.
    FillParams(current && current->Kind == kind ? current->Params : DefaultParams(kind));
}

void TGeneratorFrm::FillParams(const TGeneratorParams& Params)
{
    // removeRow deletes the label and the edit, so the pointers in ParamEdits are stale until the
    // list is cleared below.
    while (ParamLayout->rowCount() > 0)
        ParamLayout->removeRow(0);
    ParamEdits.clear();
    const auto kind = static_cast<TGeneratorKind>(KindCombo->currentData().toInt());
    // The text form of the parameters gives each field its text, as the file holds it.
    TGeneratorDefinition definition;
    definition.Kind = kind;
    definition.Params = Params;
    const std::string text = GeneratorText(definition);
    const std::string params = text.find(':') == std::string::npos ? "" : text.substr(text.find(':') + 1);
    size_t start = 0;
    for (const std::string& name : ParamNames(kind)) {
        // Items are matched to names by position, so the text must hold one item per name in the
        // order of ParamNames. With "offset=100,amplitude=50" the first comma is at 10, the item
        // is "offset=100" and the field gets "100"; start becomes 11, no comma follows, and end is
        // the text's size, 23.
        const size_t end = std::min(params.find(',', start), params.size());
        const std::string item = params.substr(start, end - start);
        start = end + 1;
        auto* edit = new QLineEdit(QText(item.substr(item.find('=') + 1)));
        edit->setObjectName(QText(name));
        if (const char* hint = ParamHint(name))
            edit->setToolTip(QTr(hint));
        // The parameter's own name, as the project file and --generate write it.
        auto* label = new QLabel(QText(name));
        label->setObjectName(QText(name + "Label"));
        label->setBuddy(edit);
        ParamLayout->addRow(label, edit);
        ParamEdits.push_back(edit);
        connect(edit, &QLineEdit::textChanged, this, &TGeneratorFrm::FieldsChange);
    }
    const bool registers = HoldsRegisters(Rows.Table);
    // A type can be chosen only for registers, and not for a replay; otherwise the box is disabled
    // and put back to UInt16.
    TypeCombo->setEnabled(registers && kind != TGeneratorKind::Replay);
    if (!TypeCombo->isEnabled())
        TypeCombo->setCurrentIndex(TypeCombo->findData(static_cast<int>(TValueType::UInt16)));
    FieldsChange();
}

void TGeneratorFrm::FieldsChange()
{
    std::string text = GeneratorKindName(static_cast<TGeneratorKind>(KindCombo->currentData().toInt()));
    char separator = ':';
    for (const QLineEdit* edit : ParamEdits) {
        // The object name set in FillParams is the parameter's name, so the text grows as
        // kind:name=value,name=value.
        text += separator + edit->objectName().toStdString() + "=" + edit->text().toStdString();
        separator = ',';
    }
    // The first type in the list is left out of the text, so the parser applies its own default
    // for the kind. The type separator is still a colon when the kind has no parameters.
    if (TypeCombo->isEnabled() && TypeCombo->currentIndex() > 0)
        text += separator + std::string("type=") + TypeCombo->currentText().toStdString();
    QString error;
    try {
        // The first row stands for the whole range here; SaveBtnClick checks the further
        // addresses.
        Generator = ParseGenerator(RowKey(Rows.Table, Rows.First), text);
    } catch (const EConvertError& e) {
        // Emptied so that an earlier valid definition cannot be saved for fields that no longer
        // read.
        Generator.reset();
        error = QString::fromUtf8(e.what());
    }
    // A timestamp without a type is written as uint32: the list says so.
    if (Generator && TypeCombo->isEnabled()) {
        // Changing the index would otherwise signal FieldsChange again from within itself.
        const QSignalBlocker quiet(TypeCombo);
        TypeCombo->setCurrentIndex(TypeCombo->findData(static_cast<int>(Generator->Type)));
    }
    ErrorLabel->setText(error);
    SaveBtn->setEnabled(Generator.has_value());
    Preview->SetGenerator(Generator, Series, error);
}

void TGeneratorFrm::SaveBtnClick()
{
    if (!Generator)
        return;
    // A tick still being typed is read now, so that value() returns it.
    TickEdit->interpretText();
    // A wide value covers its registers: the next one starts a value's width further on.
    const int32_t width = GeneratorWords(*Generator);
    // All rows are set in a copy, so a failure at a later address leaves Settings unchanged.
    TGeneratorSettings changed = Settings;
    changed.TickMs = TickEdit->value();
    // A value is placed only where it fits whole, except on the first row, which gets one in any
    // case. For rows 10 to 15, width 2 gives 10, 12 and 14, while width 4 gives only 10, as 14
    // would reach 17. A single row 10 with width 2 still gets its value, which also covers 11.
    for (int32_t address = Rows.First; address + width - 1 <= Rows.Last || address == Rows.First; address += width) {
        TGeneratorDefinition definition = *Generator;
        definition.Address = address;
        try {
            // Going through the text again makes the parser check each address together with the
            // value's width.
            definition = ParseGenerator(RowKey(Rows.Table, address), GeneratorText(definition));
        } catch (const EConvertError& e) {
            // A value that would reach past the last address.
            ErrorLabel->setText(QString::fromUtf8(e.what()));
            return;
        }
        SetGenerator(changed, definition);
    }
    Settings = std::move(changed);
    accept();
}

void TGeneratorFrm::RemoveBtnClick()
{
    // Goes by the start address: a wide generator that begins before First stays, even if it
    // reaches into the rows. The change is made in Settings at once, and an edited tick is not
    // stored.
    std::erase_if(Settings.Generators, [this](const TGeneratorDefinition& s) {
        return s.Table == Rows.Table && s.Address >= Rows.First && s.Address <= Rows.Last;
    });
    accept();
}

bool ShowGeneratorDialog(
    TGeneratorSettings& Settings, const TReplaySeries& Series, TGeneratorRows Rows, QWidget* Parent)
{
    TGeneratorFrm dialog(Settings, Series, Rows, Parent);
    // True after Ok and after Remove alike, since both accept the dialog.
    return dialog.exec() == QDialog::Accepted;
}
