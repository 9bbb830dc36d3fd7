#pragma once

#include <cairo.h>

#include <string>

// A PDF document of A4 portrait pages drawn with cairo into memory. Nothing reaches a file until the
// whole document is made (WritePdfFile), so a drawing that fails leaves no file behind.
class PdfDocument {
public:
    static constexpr double PageWidth = 595.276; // A4 in points
    static constexpr double PageHeight = 841.890;
    static constexpr double Margin = 36.0;

    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    cairo_t* cr() const { return cr_; }
    // Ends the page drawn so far and starts the next one.
    void newPage();
    // Ends the document; false with error set when cairo could not make it.
    bool finish(std::string& error);
    // The document's bytes, complete after finish() succeeded.
    const std::string& bytes() const { return bytes_; }

private:
    static cairo_status_t append(void* closure, const unsigned char* data, unsigned int length);

    std::string bytes_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};
