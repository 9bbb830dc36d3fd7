/*
 * Checks the configuration pages of the Vorkan, Cirvex and Strendo families against simulated
 * encoders. Each page reads its fields and checksum when it is selected, and its write button
 * stores the values in the encoder's flash, which the tests read back byte by byte. Other tests
 * cover the checksum tone carried across encoders, labels that depend on the model, calibration
 * parameters, zero presets and their layout, failed or protected writes, the factory reset and the
 * raw BiSS registers page. Screenshots are saved only when QUOREL_SCREENSHOTS names a folder.
 */
#include "tests/window/ConnectFixture.h"

#include "sim/Encoder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using ::testing::IsEmpty;

// "Checksum: computed / stored" with both numbers the same.
bool checksumAgrees(const std::string& label) {
    // Example: "Checksum: 0x1A2B / 0x1A2B" agrees, "Checksum: 1 / 2" does not, and text without
    // the prefix or without " / " is rejected.
    const std::string prefix = "Checksum: ";
    const std::size_t slash = label.find(" / ");
    if (label.rfind(prefix, 0) != 0 || slash == std::string::npos) return false;
    return label.substr(prefix.size(), slash - prefix.size()) == label.substr(slash + 3);
}

struct ConfigPages : ConnectFixture {
    void click(const char* button) { find<QPushButton>(button)->click(); }
    void type(const char* edit, const char* text) { find<QLineEdit>(edit)->setText(QString::fromUtf8(text)); }
    k415sim::Encoder::Bank flash(uint8_t bank) const { return device->encoder()->flashBank(bank); }
    static uint32_t value(const k415sim::Encoder::Bank& bank, unsigned first, unsigned width) {
        // Reads width bytes from first onward, most significant first; the bytes 00 00 04 B0 give
        // 1200.
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v = (v << 8) | bank[first + i];
        return v;
    }
    void grab(const char* file) {
        if (const char* dir = std::getenv("QUOREL_SCREENSHOTS")) {
            form->show();
            form->grab().save(QString::fromUtf8(dir) + "/" + file);
        }
    }
};

// One configuration page per family. reg and width locate the changed field's bytes within the
// flash bank.
struct FamilyPage {
    const char* encoder;
    const char* page;
    const char* checksumLabel;
    const char* writeButton;
    uint8_t bank;
    std::vector<std::pair<const char*, const char*>> shown; // field, text after the page switch
    const char* changedField;
    const char* newText;
    unsigned reg, width;
    const char* screenshot;
};

TEST_F(ConfigPages, EachFamilyReadsOnThePageSwitchAndWritesWithItsButton) {
    const std::vector<FamilyPage> families = {
        {"vorkan-2", "TabVorkanConfig", "lblCkecksumConfigVorkan", "btnVorkanconfigWrite", 0,
         {{"edAC_ZeroOffset", "0"}, {"edAC_PosFiltVal", "8"}, {"edAC_VelFiltSpeed", "500"}, {"edAC_MTarc", "4"},
          {"edAC_WriteProtect", "0x5A"}},
         "edAC_PosFiltSpeed", "1200", 8, 4, "vorkan-config.png"},
        {"cirvex-bbm4", "TabCirvexConfig", "lblCkecksumConfigCirvex", "btnCirvexConfigWrite", 3,
         {{"edOC_ZeroOffset", "0"}, {"edOC_PosFiltVal", "8"}, {"edOC_VelFiltVal", "16"}, {"edOC_WriteProtect", "0x5A"}},
         "edOC_VelFiltVal", "33", 12, 4, "cirvex-config.png"},
        {"strendo-rotary", "TabStrendoConfig", "lblStrendoChecksum", "btnStrendoWriteConfig", 3,
         {{"edStrendoZero", "0"}, {"edStrendoVelFilt", "16"}, {"edStrendoLedOffTemp", "80"},
          {"edStrendoLedOnTemp", "70"}, {"edStrendoWriteProt", "0x5A"}},
         "edStrendoLedOnTemp", "-10", 27, 1, "strendo-config.png"},
    };
    for (const FamilyPage& f : families) {
        SCOPED_TRACE(f.encoder);
        connectEncoder(f.encoder);
        selectPage(f.page);
        for (const auto& [field, text] : f.shown)
            EXPECT_EQ(edit(field), text) << field;
        EXPECT_TRUE(checksumAgrees(text(f.checksumLabel))) << text(f.checksumLabel);
        EXPECT_EQ(colour(f.checksumLabel), colour(Rgb{174, 255, 215}));
        grab(f.screenshot);

        type(f.changedField, f.newText);
        click(f.writeButton);
        // A one-byte field stores the value's low byte, so "-10" is expected as 246.
        EXPECT_EQ(value(flash(f.bank), f.reg, f.width),
                  f.width == 1 ? static_cast<uint32_t>(static_cast<uint8_t>(std::atoi(f.newText)))
                               : static_cast<uint32_t>(std::atoi(f.newText)));
        // The write ends with a power cycle and a fresh read. The supply must be back on, and the
        // radio button must show it.
        EXPECT_EQ(edit(f.changedField), f.newText) << "read back after the power cycle";
        EXPECT_TRUE(device->supplyOn());
        EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOn")->isChecked());
        EXPECT_TRUE(checksumAgrees(text(f.checksumLabel))) << text(f.checksumLabel);
        EXPECT_THAT(messages(), IsEmpty());
        EXPECT_THAT(log(), ::testing::Not(::testing::HasSubstr("Error")));
    }
}

// A connect gives the other families' checksum labels their look as built; the next read of
// another family's page must not paint the old encoder's tone back onto them.
TEST_F(ConfigPages, ChecksumToneOfAnotherFamilyIsNotPaintedBack) {
    const std::string agrees = colour(Rgb{174, 255, 215});
    connectEncoder("cirvex-bbm4");
    selectPage("TabCirvexConfig");
    ASSERT_EQ(colour("lblCkecksumConfigCirvex"), agrees);

    connectEncoder("strendo-rotary");
    selectPage("TabStrendoConfig");
    EXPECT_EQ(colour("lblStrendoChecksum"), agrees);
    // The Cirvex label, painted green during the Cirvex connect, must not keep that tone after the
    // Strendo connect.
    EXPECT_NE(colour("lblCkecksumConfigCirvex"), agrees);
}

TEST_F(ConfigPages, VorkanLabelsFollowTheEncoder) {
    connectEncoder("vorkan-2");
    selectPage("TabVorkanConfig");
    EXPECT_EQ(text("lblAC_MTarc"), "\u00B15.6 deg");
    EXPECT_EQ(text("lblAC_WriteProtect"), "Write allowed");
    EXPECT_TRUE(enabled("edAC_VelFiltSpeed"));

    connectEncoder("vorkan-4");
    selectPage("TabVorkanConfig");
    // The vorkan-4 model leaves velocity-filter speed empty and disables both its field and its
    // label.
    EXPECT_EQ(edit("edAC_VelFiltSpeed"), "");
    EXPECT_FALSE(enabled("edAC_VelFiltSpeed"));
    EXPECT_FALSE(enabled("lblAC_VelFiltSpeed"));
}

TEST_F(ConfigPages, CalibrationPageGetsItsParameters) {
    connectEncoder("strendo-rotary");
    selectPage("TabCalibration");
    EXPECT_EQ(edit("edCAL_timeout"), "20");
    EXPECT_TRUE(enabled("edCAL_timeout"));

    connectEncoder("vorkan-2");
    selectPage("TabCalibration");
    EXPECT_EQ(edit("edCAL_arc"), "360");
    EXPECT_EQ(edit("edCAL_timeout"), "20");
    grab("calibration.png");
}

TEST_F(ConfigPages, CirvexAccelerationListAndZeroPreset) {
    connectEncoder("cirvex-bbm4");
    selectPage("TabCirvexConfig");
    auto* list = find<QComboBox>("ddBBM4maxAcceleration");
    // The list shows the stored setting as an index. Writing index 2 stores 2 in byte 16 of bank
    // 3.
    EXPECT_EQ(list->currentIndex(), 1);
    list->setCurrentIndex(2);
    click("btnCirvexConfigWrite");
    EXPECT_EQ(flash(3)[16], 2);
    EXPECT_EQ(list->currentIndex(), 2);

    click("btnCirvexZero");
    EXPECT_THAT(text("lblCirvexZeroStatus"), ::testing::StartsWith("Current zero pos: 0\nEncoder pos: "));
    EXPECT_THAT(text("lblCirvexZeroStatus"), ::testing::EndsWith("\nMultiturn preset: 0"));
    // Both zero-status labels receive the same text.
    EXPECT_EQ(text("lblCirvexZeroStatus"), text("lblVorkanZeroStatus"));
    pollTick();
    EXPECT_EQ(session.Position.ST_value, 2u);
    EXPECT_EQ(session.Position.MT_value, 0);
}

// Every line the zero preset writes beside its button can be read: the label is tall enough for
// its text, lies inside its group box, and the group box covers no other control of the page.
TEST_F(ConfigPages, ZeroStatusShowsEveryLine) {
    struct Case {
        const char* encoder;
        const char* page;
        const char* button;
        const char* status;
        const char* lastLine;
    };
    const std::vector<Case> cases = {
        {"vorkan-2", "TabVorkanConfig", "btnVorkanSetZero", "lblVorkanZeroStatus", "Multiturn preset: 0"},
        {"cirvex-bbm4", "TabCirvexConfig", "btnCirvexZero", "lblCirvexZeroStatus", "Multiturn preset: 0"},
        {"strendo-rotary", "TabStrendoConfig", "btnStrendoSetZero", "lblStrendoZeroStatus", "New zero pos: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        connectEncoder(c.encoder);
        selectPage(c.page);
        click(c.button);
        auto* label = find<QLabel>(c.status);
        ASSERT_THAT(text(c.status), ::testing::HasSubstr(c.lastLine));
        // heightForWidth gives the height the wrapped text needs at the label's width, so it must
        // not exceed the label's actual height.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << text(c.status);
        auto* group = label->parentWidget();
        EXPECT_TRUE(group->contentsRect().contains(label->geometry())) << "cut by its group box";
        QWidget* pageWidget = find<QWidget>(c.page);
        // Climbs from the group box to the page, checking each level against its visible direct
        // siblings, so nothing along the chain overlaps another control.
        for (QWidget* w = group; w != pageWidget; w = w->parentWidget())
            for (QWidget* other : w->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (other != w && !other->isHidden()) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << fromQt(w->objectName()) << " covers " << fromQt(other->objectName());
                }
        // The group's rectangle expressed in page coordinates, to check that it stays within the
        // page.
        const QRect onPage(group->mapTo(pageWidget, QPoint(0, 0)), group->size());
        EXPECT_TRUE(pageWidget->rect().contains(onPage)) << "beyond the page";
        if (const char* dir = std::getenv("QUOREL_SCREENSHOTS")) {
            form->show();
            pageWidget->grab().save(QString::fromUtf8(dir) + "/zero-" + QString::fromUtf8(c.encoder) + ".png");
        }
    }
}

TEST_F(ConfigPages, FailedCirvexWriteIsLoggedAndReconnects) {
    connectEncoder("cirvex-12");
    selectPage("TabCirvexConfig");
    type("edOC_ZeroOffset", "5");
    fault("noreply@Ws000:000*1");
    click("btnCirvexConfigWrite");
    EXPECT_THAT(log(), ::testing::HasSubstr("Error (Write BiSS register failed."));
    // A failed register write is logged and drops the encoder connection, with no message box
    // shown.
    EXPECT_FALSE(form->fields().EncoderConnected);
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(ConfigPages, WriteProtectedVorkanAsksAndLocks) {
    connectEncoder("vorkan-2-svn9000");
    // Ctrl+A opens the advanced mode, which lets the write-protect field be edited on the
    // protected model.
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
    selectPage("TabVorkanConfig");
    ASSERT_FALSE(find<QLineEdit>("edAC_WriteProtect")->isReadOnly());
    type("edAC_WriteProtect", "0x0");
    // The write asks a question first; answering yes lets the 0x0 protection value go through and
    // lock the configuration.
    dialogs.questionAnswers = {true};
    click("btnVorkanconfigWrite");
    EXPECT_TRUE(device->encoder()->configurationLocked());
    EXPECT_EQ(text("lblAC_WriteProtect"), "Read Only");
    EXPECT_EQ(edit("edAC_WriteProtect"), "0x0");
}

TEST_F(ConfigPages, FactoryResetRestoresTheStrendoPage) {
    connectEncoder("strendo-rotary");
    selectPage("TabStrendoConfig");
    check("cbStrendoCountDir");
    click("btnStrendoWriteConfig");
    // The counting direction is stored in byte 25 of bank 3.
    EXPECT_EQ(flash(3)[25], 1);
    EXPECT_TRUE(find<QCheckBox>("cbStrendoCountDir")->isChecked());
    dialogs.questionAnswers = {true};
    click("btnStrendoResetFactory");
    // The reset clears the checkbox and its flash byte, and it also returns the zero status to its
    // placeholder.
    EXPECT_FALSE(find<QCheckBox>("cbStrendoCountDir")->isChecked());
    EXPECT_EQ(flash(3)[25], 0);
    EXPECT_EQ(text("lblStrendoZeroStatus"), "...");
}

TEST_F(ConfigPages, RegistersPageWritesReadsAndSavesBanks) {
    connectEncoder("vorkan-2");
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
    selectPage("TabBissRegisters");
    find<QSpinBox>("seBankSelect")->setValue(0);
    click("btnBankRead");
    auto* grid = find<QTableWidget>("stgrBank");
    ASSERT_NE(grid->item(5, 0), nullptr);
    // Row 5, column 0 holds the register address. In row 7, columns 1 and 2 show the same byte as
    // hex and as decimal.
    EXPECT_EQ(fromQt(grid->item(5, 0)->text()), "0x05");
    EXPECT_EQ(fromQt(grid->item(7, 1)->text()), "0x08");
    EXPECT_EQ(fromQt(grid->item(7, 2)->text()), "8");
    grab("registers.png");

    type("ed0x48", "0xA7");
    click("btn0x48wr");
    type("ed0x49", "256");
    click("btn0x49wr");
    EXPECT_THAT(log(), ::testing::HasSubstr("Write OK"));
    // Exactly one of the two writes raises an error dialog: 256 does not fit in one byte.
    EXPECT_EQ(dialogs.texts("error").size(), 1u);

    const auto dir = std::filesystem::temp_directory_path() / ("quorel-window-banks-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The answer is given without an extension; the saved file gains ".csv".
    dialogs.fileAnswers.push_back(Dialogs::FileChoice{(dir / "all").string(), 1});
    click("btnSaveAllBanks");
    // The suggested file name is built from the identity and serial labels.
    EXPECT_EQ(dialogs.fileDialogs.back().fileName,
              "BISSBANKS_" + text("pnlDravikIdent") + "_" + text("pnlDravikSerial") + ".csv");
    EXPECT_TRUE(std::filesystem::exists(dir / "all.csv"));
    EXPECT_EQ(text("lblSaveAllBanks"), "Reading finished.");
    std::filesystem::remove_all(dir);
}

} // namespace
