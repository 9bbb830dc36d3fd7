/*
 * Wraps a cairo PDF surface that writes into memory. Cairo calls append with each chunk, which
 * adds it to the bytes_ of the document passed as closure. The context is destroyed before its
 * surface. finish reads the context's status before ending the surface, then the surface's own, so
 * the first error is the one reported.
 */
#include "certificate/PdfDocument.h"

#include <cairo-pdf.h>

PdfDocument::PdfDocument() {
    surface_ = cairo_pdf_surface_create_for_stream(&PdfDocument::append, this, PageWidth, PageHeight);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Quorel");
    cr_ = cairo_create(surface_);
}

PdfDocument::~PdfDocument() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void PdfDocument::newPage() {
    cairo_show_page(cr_);
}

bool PdfDocument::finish(std::string& error) {
    cairo_status_t status = cairo_status(cr_);
    cairo_surface_finish(surface_);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error = std::string("the PDF could not be drawn (") + cairo_status_to_string(status) + ")";
    return false;
}

cairo_status_t PdfDocument::append(void* closure, const unsigned char* data, unsigned int length) {
    // A failed append returns NO_MEMORY, which cairo keeps as the surface's status, and finish
    // then reports it.
    try { // no exception may pass through cairo
        static_cast<PdfDocument*>(closure)->bytes_.append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        return CAIRO_STATUS_NO_MEMORY;
    }
}
