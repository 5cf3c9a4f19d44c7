// lanesplit_uiart: draws the UI's sprites (panels, buttons, icons, touch controls, the loading
// picture, gauges and bars) as PNGs under content/ui/art/, with cairo.
//
// Outputs, all under the content folder:
//   ui/art/<name>.png          one picture per sprite (straight alpha), sized for 1920x1080
//   ui/art/README.md           the list: name, size, what it shows
//   catalog/ui_art.json        a "Texture" entry per sprite at address "ui/art/<name>"
// Screens reference a sprite by that address ("sprite": "ui/art/icon_pause").
//
// Usage: lanesplit_uiart <content dir> [--if-missing]
//   --if-missing: do nothing when every output already exists (the build runs it this way).
// Exit code 0 on success, 1 with a message on stderr otherwise.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "sprite.h"

namespace fs = std::filesystem;

namespace {

bool WriteSprite(const uiart::Sprite& s, const fs::path& file) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  s.paint(cr, s.width, s.height);
  cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_status_t written = drawn == CAIRO_STATUS_SUCCESS ? cairo_surface_write_to_png(surface, file.c_str()) : drawn;
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::cerr << "lanesplit_uiart: " << s.name << ": " << cairo_status_to_string(written) << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: lanesplit_uiart <content dir> [--if-missing]\n";
    return 1;
  }
  fs::path content = argv[1];
  bool ifMissing = argc > 2 && std::string(argv[2]) == "--if-missing";
  auto sprites = uiart::Sprites();
  std::sort(sprites.begin(), sprites.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

  fs::path art = content / "ui" / "art";
  fs::path readme = art / "README.md";
  fs::path catalog = content / "catalog" / "ui_art.json";
  if (ifMissing) {
    bool all = fs::exists(readme) && fs::exists(catalog);
    for (const auto& s : sprites) all = all && fs::exists(art / (s.name + ".png"));
    if (all) return 0;
  }
  std::error_code ec;
  fs::create_directories(art, ec);
  fs::create_directories(catalog.parent_path(), ec);

  for (const auto& s : sprites) {
    if (!WriteSprite(s, art / (s.name + ".png"))) return 1;
  }

  std::ofstream md(readme);
  md << "# UI art\n\n"
        "Drawn by `tools/uiart` (`lanesplit_uiart`); the build runs it when a file here is missing.\n"
        "Delete this folder to draw it again. Do not edit the PNGs by hand.\n\n"
        "Sizes are pixels at the 1920x1080 reference (one pixel is one canvas unit). A screen\n"
        "references a sprite by its address, `ui/art/<name>` (the entries are in\n"
        "`content/catalog/ui_art.json`).\n\n"
        "Style: flat dark translucent navy panels (#101828 at 85% alpha) with 24 px corners, a lime\n"
        "accent (#C1FF32) for primary buttons and highlights, white glyphs; button labels are white\n"
        "DejaVu Sans Bold (navy #101828 on lime).\n\n"
        "| name | size | what it shows |\n|---|---|---|\n";
  for (const auto& s : sprites)
    md << "| `" << s.name << "` | " << s.width << "x" << s.height << " | " << s.shows << " |\n";
  if (!md) {
    std::cerr << "lanesplit_uiart: cannot write " << readme << "\n";
    return 1;
  }

  std::ofstream cat(catalog);
  cat << "{\n  \"entries\": [\n";
  for (size_t i = 0; i < sprites.size(); ++i) {
    const auto& s = sprites[i];
    cat << "    {\n      \"address\": \"ui/art/" << s.name
        << "\",\n      \"type\": \"Texture\",\n      \"file\": \"ui/art/" << s.name << ".png\"\n    }"
        << (i + 1 < sprites.size() ? "," : "") << "\n";
  }
  cat << "  ]\n}\n";
  if (!cat) {
    std::cerr << "lanesplit_uiart: cannot write " << catalog << "\n";
    return 1;
  }
  std::cout << "lanesplit_uiart: drew " << sprites.size() << " sprites into " << art << "\n";
  return 0;
}
