// The "Generator…" dialog and the marks on generated rows.
#include "GuiTestSupport.h"
#include "TypeText.h"

#include "common/qt/SpinField.h"
#include "emulator/gui/GeneratorFrm.h"
#include "emulator/gui/GeneratorPreview.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

struct GeneratorFrmTest : testing::Test {
    TGeneratorSettings Settings;
    TReplaySeries Series;

    static void Choose(QComboBox* Combo, int Data) { Combo->setCurrentIndex(Combo->findData(Data)); }
    static QLineEdit* Param(TGeneratorFrm& Dialog, const char* Name)
    {
        for (QLineEdit* edit : Dialog.ParamEdits)
            if (edit->objectName() == Name)
                return edit;
        ADD_FAILURE() << "no field " << Name;
        return nullptr;
    }
};

} // namespace

TEST_F(GeneratorFrmTest, OkGivesEveryChosenRowTheGeneratorAValuesWidthApart)
{
    SetGenerator(Settings, ParseGeneratorOption("holding:20=uptime"));
    TGeneratorFrm dialog(Settings, Series, { TMemoryTable::HoldingRegisters, 4, 9 });
    EXPECT_EQ(dialog.RowsLabel->text(), "holding 4-9");
    EXPECT_FALSE(dialog.RemoveBtn->isEnabled());
    Choose(dialog.KindCombo, static_cast<int>(TGeneratorKind::Sine));
    Choose(dialog.TypeCombo, static_cast<int>(TValueType::Float32));
    Param(dialog, "offset")->setText("50");
    Param(dialog, "amplitude")->setText("10");
    Param(dialog, "period")->setText("60s");
    Type(dialog.TickEdit, "250");
    dialog.SaveBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Settings.TickMs, 250);
    ASSERT_EQ(Settings.Generators.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        const TGeneratorDefinition& definition = Settings.Generators[i + 1];
        EXPECT_EQ(definition.Address, 4 + 2 * static_cast<int32_t>(i));
        EXPECT_EQ(GeneratorText(definition), "sine:offset=50,amplitude=10,period=60s,phase=0,type=float32");
    }
}

TEST_F(GeneratorFrmTest, AFieldThatDoesNotReadKeepsOkOffAndSaysWhy)
{
    TGeneratorFrm dialog(Settings, Series, { TMemoryTable::HoldingRegisters, 0, 0 });
    Choose(dialog.KindCombo, static_cast<int>(TGeneratorKind::Ramp));
    EXPECT_TRUE(dialog.SaveBtn->isEnabled());
    Param(dialog, "period")->setText("soon");
    EXPECT_FALSE(dialog.SaveBtn->isEnabled());
    EXPECT_TRUE(dialog.ErrorLabel->text().contains("soon"));
    EXPECT_TRUE(dialog.Preview->Samples().empty());
    EXPECT_EQ(dialog.Preview->Note(), dialog.ErrorLabel->text());
    Param(dialog, "period")->setText("4s");
    EXPECT_TRUE(dialog.SaveBtn->isEnabled());
    EXPECT_TRUE(dialog.ErrorLabel->text().isEmpty());
    // A float32 on the last address would reach past it.
    TGeneratorFrm last(Settings, Series, { TMemoryTable::HoldingRegisters, 65535, 65535 });
    Choose(last.TypeCombo, static_cast<int>(TValueType::Float32));
    EXPECT_FALSE(last.SaveBtn->isEnabled());
}

TEST_F(GeneratorFrmTest, ThePreviewDrawsTheNextPeriodsAsTheTypeStoresThem)
{
    TGeneratorFrm dialog(Settings, Series, { TMemoryTable::HoldingRegisters, 0, 0 });
    Choose(dialog.KindCombo, static_cast<int>(TGeneratorKind::Ramp));
    Param(dialog, "to")->setText("10");
    Param(dialog, "period")->setText("4s");
    const std::vector<QPointF>& samples = dialog.Preview->Samples();
    ASSERT_EQ(samples.size(), static_cast<size_t>(TGeneratorPreview::PointCount));
    EXPECT_DOUBLE_EQ(samples.back().x(), 12); // three periods
    // uint16 rounds: 1 s into the 4 s ramp to 10 is 2.5, stored as 3.
    EXPECT_DOUBLE_EQ(samples[20].x(), 1);
    EXPECT_DOUBLE_EQ(samples[20].y(), 3);
    Choose(dialog.TypeCombo, static_cast<int>(TValueType::Float32));
    EXPECT_DOUBLE_EQ(dialog.Preview->Samples()[20].y(), 2.5);

    dialog.Preview->resize(300, 100);
    const QImage image = dialog.Preview->grab().toImage();
    const QRgb curve = dialog.Preview->palette().highlight().color().rgb();
    int curvePixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            curvePixels += image.pixel(x, y) == curve;
    EXPECT_GT(curvePixels, 100);

    Choose(dialog.KindCombo, static_cast<int>(TGeneratorKind::Replay));
    EXPECT_FALSE(dialog.TypeCombo->isEnabled());
    EXPECT_TRUE(dialog.Preview->Samples().empty());
    EXPECT_FALSE(dialog.Preview->Note().isEmpty());
}

TEST_F(GeneratorFrmTest, ARowsGeneratorFillsTheFieldsAndRemoveTakesTheRowsGeneratorsAway)
{
    Series[{ TMemoryTable::Coils, 3 }] = { { 0, 1 }, { 500, 0 } };
    SetGenerator(Settings, ParseGeneratorOption("coils:3=replay:loop=on"));
    SetGenerator(Settings, ParseGeneratorOption("coils:4=toggle"));
    SetGenerator(Settings, ParseGeneratorOption("coils:9=toggle"));
    TGeneratorFrm dialog(Settings, Series, { TMemoryTable::Coils, 3, 5 });
    EXPECT_EQ(dialog.KindCombo->currentData().toInt(), static_cast<int>(TGeneratorKind::Replay));
    EXPECT_EQ(Param(dialog, "loop")->text(), "on");
    EXPECT_FALSE(dialog.TypeCombo->isEnabled());
    // The recorded samples, as steps.
    ASSERT_EQ(dialog.Preview->Samples().size(), 2u);
    EXPECT_EQ(dialog.Preview->Samples()[1], QPointF(0.5, 0));
    ASSERT_TRUE(dialog.RemoveBtn->isEnabled());
    dialog.RemoveBtn->click();
    ASSERT_EQ(Settings.Generators.size(), 1u);
    EXPECT_EQ(Settings.Generators[0].Address, 9);
}

TEST_F(TMainFrmTest, TheRowMenuGivesTheSelectedRowsAGeneratorAndMarksThem)
{
    NewProject();
    QTableView* grid = Frm->RegistersWordSGrid();
    grid->setCurrentIndex(grid->model()->index(2, 1));
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(2, 0), grid->model()->index(4, 1)), QItemSelectionModel::ClearAndSelect);
    WhenModalShown<TGeneratorFrm>([](TGeneratorFrm& dialog) {
        EXPECT_EQ(dialog.RowsLabel->text(), "holding 2-4");
        dialog.KindCombo->setCurrentIndex(dialog.KindCombo->findData(static_cast<int>(TGeneratorKind::Counter)));
        dialog.SaveBtn->click();
    });
    Frm->findChild<QAction*>("RegisterGeneratorMenu")->trigger();
    const TGeneratorSettings& generators = Frm->Emulator().Settings.Generators;
    ASSERT_EQ(generators.Generators.size(), 3u);
    EXPECT_EQ(generators.Generators[2].Address, 4);
    const QModelIndex marked = grid->model()->index(3, NoCol);
    EXPECT_TRUE(marked.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(
        marked.data(Qt::ToolTipRole).toString().toStdString(), "holding:3=" + GeneratorText(generators.Generators[1]));
    EXPECT_FALSE(grid->model()->index(5, NoCol).data(Qt::BackgroundRole).isValid());
    // Generators are part of the project: closing it now asks to save them.
    EXPECT_TRUE(Frm->ProjectModified());
}
