// Cairo font faces of a document's embedded fonts, for surfaces that keep text as text (a PDF's
// pages, which embed the fonts as cairo subsets them): each font part's face made once a
// document from its de-obfuscated bytes. A face's FreeType face and bytes live as long as cairo
// holds the face, which its caches may do after the document is done.
#ifndef XPSFILTER_HOST_DRAWING_CAIRO_FONTS_H_
#define XPSFILTER_HOST_DRAWING_CAIRO_FONTS_H_

#include <cairo.h>

#include <map>
#include <string>

#include "media/font_outlines.h"

namespace xpshost {

class CairoFontFaces {
  public:
    explicit CairoFontFaces(FontOutlines* fonts) : fonts_(fonts) {}
    ~CairoFontFaces();
    CairoFontFaces(const CairoFontFaces&) = delete;
    CairoFontFaces& operator=(const CairoFontFaces&) = delete;

    // The face of the font part `font`; null when it can't be read.
    cairo_font_face_t* Face(const std::string& font);

  private:
    FontOutlines* fonts_;
    std::map<std::string, cairo_font_face_t*> faces_;  // each a reference held, or null
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DRAWING_CAIRO_FONTS_H_
