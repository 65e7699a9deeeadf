// Native text shaping: HarfBuzz shapes runs of one face, FreeType reads names, character
// maps, metrics and outlines, and fontconfig finds system faces and per-character stand-ins.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "kovra/canvas/text-shaping.hpp"
#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace {

// Changes ASCII letters alone, independent of the locale, so the bytes of multi-byte UTF-8
// characters pass through intact. Family names are compared after passing through here on both
// sides; non-ASCII letters that differ in case stay different.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Expects a name already lowered. For these names any family fontconfig answers with is
// acceptable, so systemFace skips the name check in matchFace.
bool isGeneric(std::string_view family) {
  return family == "sans-serif" || family == "serif" || family == "monospace" || family == "ui-sans-serif" ||
         family == "ui-serif" || family == "ui-monospace" || family == "system-ui";
}

// Characters that belong to the cluster before them and must stay in its face.
bool joinsPrevious(char32_t c) {
  // If such a character were looked up on its own, "e" followed by U+0301 could land in two faces.
  // That would split the run, and HarfBuzz could no longer place the mark on its letter.
  return (c >= 0x300 && c <= 0x36f) || (c >= 0x64b && c <= 0x65f) || c == 0x670 || c == 0x200c || c == 0x200d ||
         (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0xe0020 && c <= 0xe007f) ||
         (c >= 0xe0100 && c <= 0xe01ef) || c == 0x20e3;
}

// Plain data with no destructor: both handles are freed by HarfBuzzShaper::release, so a Face
// dropped elsewhere would leak them.
struct Face {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  std::string family;  // lower case
  int weight = 400;
  bool italic = false;
  // Divisor that turns font units into ems; load keeps it above zero.
  double unitsPerEm = 1000;
};

// Ties two ways of counting together: byte matches the cluster values HarfBuzz returns, unit is
// what ShapedGlyph::cluster reports to callers.
struct CodePointAt {
  char32_t value;
  std::size_t byte;
  std::size_t bytes;
  std::uint32_t unit;  // UTF-16 offset
};

/// The characters as the document model's offsets count them; a malformed byte is U+FFFD.
std::vector<CodePointAt> decode(std::string_view text) {
  std::vector<CodePointAt> points;
  std::uint32_t units = 0;
  for (const text_layout::CodePoint& point : text_layout::codePointsOf(text)) {
    points.push_back({point.raw ? char32_t{0xfffd} : point.value, point.byte, point.bytes, units});
    // Four UTF-8 bytes mean a character beyond U+FFFF, which takes a surrogate pair. For "a😀b" the
    // units are 0, 1 and 3 while the bytes are 0, 1 and 5.
    units += point.bytes == 4 ? 2 : 1;
  }
  return points;
}

// Replays a FreeType outline into a PathSink, multiplying each coordinate by the scale. The y axis
// is not flipped, so it points up as in the font. One tracer serves one outline, since the open
// flag and contour count are not reset.
class OutlineTracer {
 public:
  OutlineTracer(PathSink& sink, double scale) : sink_(sink), scale_(scale) {}

  // Returns false for an outline without contours, such as a space, and when FreeType stops with
  // an error; segments sent before the error stay in the sink.
  bool trace(FT_Outline& outline) {
    // Zeroing also sets the shift and delta members, so FreeType hands over the coordinates
    // unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) { return self(user).moveTo(*to); };
    funcs.line_to = [](const FT_Vector* to, void* user) { return self(user).lineTo(*to); };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
      return self(user).conicTo(*control, *to);
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      return self(user).cubicTo(*c1, *c2, *to);
    };
    if (FT_Outline_Decompose(&outline, &funcs, this) != 0) return false;
    // FreeType does not announce the end of a contour. Each one is closed when the next begins,
    // and the last one here.
    if (open_) sink_.closePath();
    return contours_ > 0;
  }

 private:
  static OutlineTracer& self(void* user) { return *static_cast<OutlineTracer*>(user); }
  double sx(FT_Pos v) const { return static_cast<double>(v) * scale_; }
  int moveTo(const FT_Vector& to) {
    if (open_) sink_.closePath();
    sink_.moveTo(sx(to.x), sx(to.y));
    x_ = sx(to.x);
    y_ = sx(to.y);
    open_ = true;
    ++contours_;
    // A non-zero return from any of these callbacks would make FreeType abandon the decomposition.
    return 0;
  }
  int lineTo(const FT_Vector& to) {
    sink_.lineTo(sx(to.x), sx(to.y));
    x_ = sx(to.x);
    y_ = sx(to.y);
    return 0;
  }
  // Needs the current point, which is why each callback stores its end point. On one axis, from 0
  // with control 300 to 600, the cubic controls come out at 200 and 400.
  int conicTo(const FT_Vector& control, const FT_Vector& to) {
    // A quadratic curve is the cubic with controls two thirds of the way to its control.
    double cx = sx(control.x), cy = sx(control.y), ex = sx(to.x), ey = sx(to.y);
    sink_.bezierCurveTo(x_ + 2.0 / 3 * (cx - x_), y_ + 2.0 / 3 * (cy - y_), ex + 2.0 / 3 * (cx - ex),
                        ey + 2.0 / 3 * (cy - ey), ex, ey);
    x_ = ex;
    y_ = ey;
    return 0;
  }
  int cubicTo(const FT_Vector& c1, const FT_Vector& c2, const FT_Vector& to) {
    sink_.bezierCurveTo(sx(c1.x), sx(c1.y), sx(c2.x), sx(c2.y), sx(to.x), sx(to.y));
    x_ = sx(to.x);
    y_ = sx(to.y);
    return 0;
  }
  PathSink& sink_;
  double scale_;
  double x_ = 0, y_ = 0;
  bool open_ = false;
  int contours_ = 0;
};

bool isStrongScript(hb_script_t script) {
  return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
}

// A script for which HarfBuzz gives no fixed direction counts as not right-to-left here.
bool isRightToLeft(hb_script_t script) { return hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL; }

/// The script of every character. Common and inherited characters (spaces, digits, marks,
/// punctuation) join the script around them, so that runs of one script are shaped with that
/// script's rules and Arabic joins even inside Latin text. Lines are laid out left to right,
/// so neutrals between a right-to-left run and what follows it (or the end of the text) do
/// not join the right-to-left run: shaped inside it they would be drawn on its left side, and
/// "Latin · عربي · 中文" would show its second separator before the Arabic word.
std::vector<hb_script_t> scriptsOf(const std::vector<CodePointAt>& points) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(points.size(), HB_SCRIPT_COMMON);
  for (std::size_t i = 0; i < points.size(); ++i) scripts[i] = hb_unicode_script(unicode, points[i].value);
  hb_script_t previous = HB_SCRIPT_INVALID;
  for (std::size_t i = 0; i < points.size();) {
    if (isStrongScript(scripts[i])) {
      // Strong scripts keep their own value; only the stretches between them are rewritten below,
      // each as one block from i to end.
      previous = scripts[i++];
      continue;
    }
    std::size_t end = i;
    while (end < points.size() && !isStrongScript(scripts[end])) ++end;
    hb_script_t next = end < points.size() ? scripts[end] : HB_SCRIPT_INVALID;
    // By default neutrals continue the run before them: the space in "Latin عربي" becomes Latin,
    // and a space between two Arabic words stays Arabic.
    hb_script_t resolved = previous;
    if (previous == HB_SCRIPT_INVALID) {
      // Leading neutrals take the first strong script that follows. Text with none at all, such as
      // "123", becomes Common throughout.
      resolved = next == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : next;
    } else if (isRightToLeft(previous) && (next == HB_SCRIPT_INVALID || !isRightToLeft(next))) {
      // Marks still belong to the letter they sit on.
      while (i < end && scripts[i] == HB_SCRIPT_INHERITED) scripts[i++] = previous;
      resolved = next == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : next;
    }
    // i may already have moved past leading marks, so this fills only what is left of the stretch,
    // possibly nothing.
    std::fill(scripts.begin() + static_cast<std::ptrdiff_t>(i), scripts.begin() + static_cast<std::ptrdiff_t>(end),
              resolved);
    i = end;
  }
  return scripts;
}

// Faces are named by their index in faces_, which only grows until release, so an index in a
// ShapedGlyph stays usable for the shaper's lifetime. The const methods fill caches and share one
// buffer, so a shaper must not be used from two threads at once.
class HarfBuzzShaper final : public TextShaper {
 public:
  explicit HarfBuzzShaper(const HarfBuzzShaperOptions& options) : useSystemFonts_(options.useSystemFonts) {
    if (FT_Init_FreeType(&library_) != 0) throw KovraError("Could not start the font engine.");
    try {
      for (const std::string& path : options.fontFiles) registered_.push_back(load(path, 0, true));
      for (const std::string& path : options.fallbackFiles) fallbacks_.push_back(load(path, 0, true));
    } catch (...) {
      // The destructor does not run when a constructor throws, so the faces already loaded and the
      // library are freed here.
      release();
      throw;
    }
    // A configuration owned by this shaper. When it is null, because system fonts are off or
    // loading failed, systemFace and standInFor answer -1.
    if (useSystemFonts_) config_ = FcInitLoadConfigAndFonts();
    buffer_ = hb_buffer_create();
  }

  ~HarfBuzzShaper() override { release(); }

  // Picks a face and a script for each character, shapes every stretch where both stay the same,
  // and lays the runs side by side along one pen. Coordinates are in the units of request.size.
  ShapedText shape(std::string_view text, const FontRequest& request, double letterSpacing) const override {
    ShapedText shaped;
    const std::vector<int>& chain = chainFor(request);
    std::vector<CodePointAt> points = decode(text);
    if (chain.empty()) {
      // With no usable face the result has an estimated width and no glyphs.
      shaped.advance = approximateMeasure(text, request.size, letterSpacing);
      return shaped;
    }
    std::vector<int> faceOf(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The first character has nothing to join, so even a lone mark gets a face by lookup.
      faceOf[i] = i > 0 && joinsPrevious(points[i].value) ? faceOf[i - 1] : faceFor(points[i].value, chain);
    }
    std::vector<hb_script_t> scriptOf = scriptsOf(points);
    // HarfBuzz clusters are byte offsets of the characters that start them.
    std::vector<std::size_t> pointAtByte(text.size() + 1, 0);
    for (std::size_t i = 0; i < points.size(); ++i) pointAtByte[points[i].byte] = i;
    hb_buffer_t* buffer = buffer_;
    double pen = 0;
    for (std::size_t start = 0; start < points.size();) {
      std::size_t end = start;
      while (end < points.size() && faceOf[end] == faceOf[start] && scriptOf[end] == scriptOf[start]) ++end;
      const Face& face = *faces_[faceOf[start]];
      double scale = request.size / face.unitsPerEm;
      std::size_t byteStart = points[start].byte;
      std::size_t byteEnd = end < points.size() ? points[end].byte : text.size();
      hb_buffer_clear_contents(buffer);
      // The whole text is passed with the run marked inside it. HarfBuzz thus sees the
      // neighbouring characters as context for joining, and its clusters are offsets into the
      // whole text, as pointAtByte expects.
      hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(byteStart),
                         static_cast<int>(byteEnd - byteStart));
      hb_buffer_set_script(buffer, scriptOf[start]);
      hb_buffer_set_direction(buffer, hb_script_get_horizontal_direction(scriptOf[start]));
      // Must follow the two setters: it fills in only what is still unset, such as the language,
      // and a direction the script does not determine.
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(face.hb, buffer, nullptr, 0);
      unsigned count = 0;
      hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      for (unsigned g = 0; g < count; ++g) {
        std::size_t point = pointAtByte[std::min<std::size_t>(infos[g].cluster, text.size())];
        ShapedGlyph glyph;
        glyph.face = faceOf[start];
        // After shaping, HarfBuzz's codepoint field holds a glyph index of this face, no longer a
        // character.
        glyph.glyphId = infos[g].codepoint;
        glyph.cluster = points[point].unit;
        // Offsets shift this glyph alone; the pen moves by the advance. At size 16 with 1000 units
        // per em the scale is 0.016, so an advance of 500 units becomes 8.
        glyph.x = pen + positions[g].x_offset * scale;
        // HarfBuzz counts y upwards, the shaped text downwards.
        glyph.y = -positions[g].y_offset * scale;
        glyph.advance = positions[g].x_advance * scale;
        pen += glyph.advance;
        if (g + 1 == count || infos[g + 1].cluster != infos[g].cluster) {
          // Letter spacing follows every character of the cluster just finished.
          std::size_t clusterEnd = g + 1 < count ? pointAtByte[std::min<std::size_t>(infos[g + 1].cluster, text.size())] : 0;
          std::size_t characters = 1;
          // A ligature for "ffi" starting at byte 0 with the next cluster at byte 3 covers 3
          // characters, so a spacing of 2 moves the pen by 6.
          if (g + 1 < count && clusterEnd > point) characters = clusterEnd - point;
          pen += letterSpacing * static_cast<double>(characters);
        }
        shaped.glyphs.push_back(glyph);
      }
      start = end;
    }
    // The advance counts every character once, however the clusters were ordered.
    double glyphAdvance = 0;
    for (const ShapedGlyph& glyph : shaped.glyphs) glyphAdvance += glyph.advance;
    shaped.advance = glyphAdvance + letterSpacing * static_cast<double>(points.size());
    return shaped;
  }

  // Measures the first face of the chain, whatever characters are drawn later. Without a usable
  // OS/2 value it takes the top of the "H" outline: 700 of 1000 units at size 20 gives 14.
  std::optional<double> capHeight(const FontRequest& request) const override {
    const std::vector<int>& chain = chainFor(request);
    if (chain.empty()) return std::nullopt;
    const Face& face = *faces_[chain.front()];
    double scale = request.size / face.unitsPerEm;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face.ft, FT_SFNT_OS2));
    // The OS/2 table carries a cap height from version 2 on, and a zero there means the font does
    // not state one.
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0) return os2->sCapHeight * scale;
    FT_UInt glyph = FT_Get_Char_Index(face.ft, 'H');
    if (glyph == 0 || FT_Load_Glyph(face.ft, glyph, FT_LOAD_NO_SCALE) != 0) return std::nullopt;
    FT_BBox box;
    FT_Outline_Get_CBox(&face.ft->glyph->outline, &box);
    return box.yMax * scale;
  }

  // Takes the face index and glyph id that shape put into a ShapedGlyph. The path is in ems with y
  // upwards, so the caller scales it by the font size.
  bool glyphOutline(int faceIndex, std::uint32_t glyphId, PathSink& sink) const override {
    if (faceIndex < 0 || static_cast<std::size_t>(faceIndex) >= faces_.size()) return false;
    const Face& face = *faces_[faceIndex];
    if (FT_Load_Glyph(face.ft, glyphId, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
    // Bitmap glyphs have no outline to trace.
    if (face.ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    OutlineTracer tracer(sink, 1.0 / face.unitsPerEm);
    return tracer.trace(face.ft->glyph->outline);
  }

  bool hasLoadedFace(std::string_view family) const override {
    std::string name = lowered(family);
    return std::any_of(registered_.begin(), registered_.end(), [&](int f) { return faces_[f]->family == name; });
  }

 private:
  // The order matters. HarfBuzz's font holds its own reference to the FreeType face, so both
  // references are dropped before FT_Done_FreeType, which destroys any face still open.
  void release() noexcept {
    for (auto& face : faces_) {
      hb_font_destroy(face->hb);
      FT_Done_Face(face->ft);
    }
    faces_.clear();
    if (buffer_) hb_buffer_destroy(buffer_);
    FT_Done_FreeType(library_);
    if (config_) FcConfigDestroy(config_);
  }

  // Returns the face's index in faces_, loading each pair of file and index once, since a
  // collection file holds several faces. With mustLoad a failure throws; otherwise -1 is
  // remembered and the file is not tried again.
  int load(const std::string& path, int index, bool mustLoad) const {
    std::string key = path + "#" + std::to_string(index);
    if (auto found = loaded_.find(key); found != loaded_.end()) return found->second;
    FT_Face ft = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &ft) != 0) {
      if (mustLoad) throw KovraError("Could not load the font file: " + path);
      loaded_[key] = -1;
      return -1;
    }
    auto face = std::make_unique<Face>();
    face->ft = ft;
    face->family = lowered(ft->family_name ? ft->family_name : "");
    face->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    face->weight = os2 ? os2->usWeightClass : (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    // Bitmap-only fonts report no units per em; 1000 avoids a division by zero when scaling.
    face->unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    // HarfBuzz reads the face's tables through FreeType and shapes with its own OpenType
    // metrics in font units (the default scale), unhinted; positions are scaled per request.
    hb_face_t* hbFace = hb_ft_face_create_referenced(ft);
    face->hb = hb_font_create(hbFace);
    // The font keeps its own reference to the HarfBuzz face, so this one is no longer needed.
    hb_face_destroy(hbFace);
    faces_.push_back(std::move(face));
    int id = static_cast<int>(faces_.size() - 1);
    loaded_[key] = id;
    return id;
  }

  // Expects a lowered family; -1 when none is registered. For weight 600 upright, 400 upright
  // scores 200, 700 upright 100 and 700 italic 10100, so 700 upright wins. On a tie the face
  // registered first stays.
  int registeredFace(const std::string& family, double weight, bool italic) const {
    int best = -1;
    double bestScore = 0;
    for (int f : registered_) {
      const Face& face = *faces_[f];
      if (face.family != family) continue;
      double score = std::fabs(face.weight - weight) + (face.italic != italic ? 10000 : 0);
      if (best < 0 || score < bestScore) {
        best = f;
        bestScore = score;
      }
    }
    return best;
  }

  int systemFace(const std::string& family, double weight, bool italic) const {
    if (!config_) return -1;
    std::string key = family + "|" + std::to_string(weight) + "|" + (italic ? "i" : "r");
    // Misses are stored as -1 too, so an absent family costs one fontconfig search per weight and
    // slant.
    if (auto found = system_.find(key); found != system_.end()) return found->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale, where 400 becomes 80 and 700 becomes 200.
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    int id = matchFace(pattern, isGeneric(family) ? nullptr : &family);
    system_[key] = id;
    return id;
  }

  /// Matches the pattern (consumed); with a wanted family the match must carry that name,
  /// so that a missing family is not silently replaced by fontconfig's default face.
  int matchFace(FcPattern* pattern, const std::string* wantedFamily) const {
    // FcFontMatch requires both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return -1;
    int id = -1;
    bool named = wantedFamily == nullptr;
    FcChar8* value = nullptr;
    // A font can list several family names, for instance in different languages; one equal name is
    // enough.
    for (int i = 0; !named && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
      named = lowered(reinterpret_cast<const char*>(value)) == *wantedFamily;
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (named && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      id = load(reinterpret_cast<const char*>(file), index, false);
    }
    // The file and family strings belong to the match, so it is destroyed only after load has used
    // the path.
    FcPatternDestroy(match);
    return id;
  }

  // Returns the faces to try for a request, in order of preference. The size is left out of both
  // comparisons because faces are loaded unscaled, so one chain serves every size.
  const std::vector<int>& chainFor(const FontRequest& request) const {
    // Layout asks for the same face many times in a row.
    if (lastChain_ && lastRequest_.weight == request.weight && lastRequest_.italic == request.italic &&
        lastRequest_.families == request.families) {
      return *lastChain_;
    }
    std::string key = request.italic ? "i" : "r";
    key += std::to_string(std::llround(request.weight * 1000));
    for (const std::string& family : request.families) key += "|" + family;
    lastRequest_ = request;
    if (auto found = chains_.find(key); found != chains_.end()) {
      lastChain_ = &found->second;
      return found->second;
    }
    std::vector<int>& chain = chains_[key];
    // References into a std::map survive later insertions, so this pointer and the returned
    // reference stay valid as other chains are added.
    lastChain_ = &chain;
    auto add = [&](int face) {
      if (face >= 0 && std::find(chain.begin(), chain.end(), face) == chain.end()) chain.push_back(face);
    };
    // The requested order decides; within one family, registered files come before system faces.
    for (const std::string& requested : request.families) {
      std::string family = lowered(requested);
      int face = registeredFace(family, request.weight, request.italic);
      if (face < 0) face = systemFace(family, request.weight, request.italic);
      add(face);
    }
    for (int face : fallbacks_) add(face);
    // A registered face of another family is still better than no glyphs, so the chain stays empty
    // only when nothing is registered, no fallback is given and no system face matches.
    if (chain.empty() && !registered_.empty()) add(registered_.front());
    return chain;
  }

  // Needs a non-empty chain. A character that no face covers gets the first face, which then shows
  // its missing-glyph shape.
  int faceFor(char32_t c, const std::vector<int>& chain) const {
    // Control characters are seldom mapped by fonts, so looking them up would cause a pointless
    // system search and could split the run.
    if (c < 0x20 || c == 0x7f) return chain.front();
    for (int face : chain) {
      if (FT_Get_Char_Index(faces_[face]->ft, c) != 0) return face;
    }
    int stand = standInFor(c);
    return stand >= 0 ? stand : chain.front();
  }

  int standInFor(char32_t c) const {
    if (!config_) return -1;
    if (auto found = standIns_.find(c); found != standIns_.end()) return found->second;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, set);
    FcCharSetDestroy(set);
    int id = matchFace(pattern, nullptr);
    // Fontconfig returns its closest match even if that lacks the character, so the face itself is
    // asked.
    if (id >= 0 && FT_Get_Char_Index(faces_[id]->ft, c) == 0) id = -1;
    standIns_[c] = id;
    return id;
  }

  FT_Library library_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;  // reused by every shape call (one thread)
  FcConfig* config_ = nullptr;
  bool useSystemFonts_;
  std::vector<int> registered_;
  std::vector<int> fallbacks_;
  // Faces load on first use; the caches belong to this shaper alone.
  mutable std::vector<std::unique_ptr<Face>> faces_;
  // Keyed by path and index within the file; -1 marks a file that could not be opened.
  mutable std::map<std::string, int> loaded_;
  mutable std::map<std::string, int> system_;
  mutable std::map<char32_t, int> standIns_;
  mutable std::map<std::string, std::vector<int>, std::less<>> chains_;
  mutable FontRequest lastRequest_;
  // Points into chains_ and belongs with lastRequest_; the two must change together.
  mutable const std::vector<int>* lastChain_ = nullptr;
};

}  // namespace

// Throws KovraError when FreeType cannot start or a listed font file cannot be loaded; missing
// system fonts do not cause an error.
std::unique_ptr<TextShaper> createHarfBuzzShaper(const HarfBuzzShaperOptions& options) {
  return std::make_unique<HarfBuzzShaper>(options);
}

}  // namespace kovra
