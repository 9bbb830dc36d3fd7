#pragma once

#include "ui/BusyCursor.h"
#include "maintenance/ConfigTransfer.h"
#include "maintenance/RegisterBanks.h"

#include <QString>

#include <map>
#include <string>

class QWidget;
class TMainForm;

// Binds the configuration pages, the zero and multiturn presets, the factory reset, the calibration
// parameters and the BiSS Registers page to the maintenance procedures. The controls hold the
// values: before each procedure they are copied into the record, and the record is copied back
// whenever the procedure shows something and when it ends.
class MaintenancePages final : private ConfigHost, private RegisterPageView {
public:
    explicit MaintenancePages(TMainForm& form);

    // The configuration reads, also run by the page switch and the self-calibration.
    void btnVorkanconfigReadClick();
    void btnCirvexConfigReadClick();
    void btnStrendoReadConfigClick();
    void btnVorkanconfigWriteClick();
    void btnCirvexConfigWriteClick();
    void btnStrendoWriteConfigClick();
    void btnAC_OC_NewMultiturnClick();
    void btnVorkanCirvexSetZeroClick();
    void btnStrendoSetZeroClick();
    void btnResetToFactoryClick();

    // The connect sequence shapes the configuration pages for the encoder: which fields are enabled.
    void applyFieldRules();

    void btn0x48wrClick();
    void btn0x49wrClick();
    void btnBankReadClick();
    void seBankSelectChange();
    void btnSaveAllBanksClick();

private:
    // Runs a procedure on the record gathered from the controls and shows the record afterwards.
    template <typename Procedure> auto run(Procedure procedure);
    void gather();
    void scatter(const ConfigRecord& record);

    // ConfigHost
    void log(std::string_view line) override;
    void show(const ConfigRecord& record) override;
    void flipCommLamp() override;
    void setBusy(bool busy) override;
    void switchEncoderPower(bool on) override;
    ActivePage activePage() const override;
    void encoderLost() override;
    void readDataSheet() override;
    // RegisterPageView
    void progress(std::string_view text) override;

    TMainForm& form_;
    ConfigRecord record_;
    std::map<std::string, QWidget*, std::less<>> controls_;
    BusyCursor busyCursor_;
};
