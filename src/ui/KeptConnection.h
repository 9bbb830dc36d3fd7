#pragma once

#include "biss/EncoderConnect.h"

#include <string>

// The connect as the window shows it, kept besides as a program without a window keeps it
// (EncoderConnection), so that the core's procedures that take the connect's identification and data
// sheet (the station's plans and service report) run on the window's encoder as they do in
// quorel-cli. Every step goes to the window first, unchanged.
class KeptConnection final : public ConnectView {
public:
    KeptConnection(ConnectView& window, EncoderConnection& kept) : window_(window), kept_(kept) {}

    void probeAnswered(uint8_t profile) override {
        kept_.profile = profile;
        window_.probeAnswered(profile);
    }
    void sequenceStarting() override {
        const uint8_t profile = kept_.profile;
        kept_ = EncoderConnection();
        kept_.profile = profile;
        window_.sequenceStarting();
    }
    void directRegistersRead(const DirectRegisterTexts& shown) override {
        kept_.directRegistersRead(shown);
        window_.directRegistersRead(shown);
    }
    void dataSheetRead(const EdsDisplay& shown) override {
        kept_.dataSheetRead(shown);
        window_.dataSheetRead(shown);
    }
    void identified() override { window_.identified(); }
    void warn(const std::string& text) override {
        kept_.warn(text);
        window_.warn(text);
    }
    void familyChosen(const PositionUnits& units) override {
        kept_.units = units;
        window_.familyChosen(units);
    }
    void foreignEncoder() override { window_.foreignEncoder(); }
    void identificationFailed(const std::string& reason) override {
        kept_.failure = EncoderConnection::Failure::Identification;
        kept_.reason = reason;
        window_.identificationFailed(reason);
    }
    void sequenceEnded() override { window_.sequenceEnded(); }

private:
    ConnectView& window_;
    EncoderConnection& kept_;
};
