#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// One picture of a skin: its name (the file is the name and ".bmp"), the number of the
// built-in skin's picture (0: found by name only) and the element whose picture it takes
// when its own is missing (empty: none).
struct SkinElementInfo {
    std::string_view name;
    int resource;
    std::string_view fallback;
};

inline constexpr int skinElementCount = 100;

// The elements in table order; an element's index is its slot in a skin's pictures.
inline constexpr std::array<SkinElementInfo, skinElementCount> skinElementNames{{
    {"title", 319, ""},
    {"top", 301, ""},
    {"topleft", 302, ""},
    {"left", 303, ""},
    {"bottomleft", 304, ""},
    {"bottom", 305, ""},
    {"bottomright", 306, ""},
    {"right", 307, ""},
    {"topright", 308, ""},
    {"topright_nomin", 309, ""},
    {"bottomright_nores", 310, ""},
    {"top2", 311, ""},
    {"topleft2", 312, ""},
    {"left2", 313, ""},
    {"bottomleft2", 314, ""},
    {"bottom2", 315, ""},
    {"bottomright2", 316, ""},
    {"right2", 317, ""},
    {"topright2", 318, ""},
    {"top4", 381, ""},
    {"topleft4", 382, ""},
    {"left4", 383, ""},
    {"bottomleft4", 384, ""},
    {"bottom4", 385, ""},
    {"bottomright4", 386, ""},
    {"right4", 387, ""},
    {"topright4", 388, ""},
    {"w", 322, ""},
    {"e", 323, ""},
    {"c", 321, ""},
    {"sort_up", 328, ""},
    {"sort_down", 329, ""},
    {"button", 330, ""},
    {"button2", 331, ""},
    {"longbutton", 336, ""},
    {"longbutton2", 337, ""},
    {"tab", 338, ""},
    {"thumb", 340, ""},
    {"nocover", 389, ""},
    {"div_e", 341, ""},
    {"div_w", 342, ""},
    {"btn_play", 343, ""},
    {"btn_play_over", 344, ""},
    {"btn_play_down", 345, ""},
    {"btn_play_inact", 346, ""},
    {"btn_playlist", 347, ""},
    {"btn_playlist_over", 348, ""},
    {"btn_playlist_down", 349, ""},
    {"btn_playlist_inact", 350, ""},
    {"btn_shuffle", 351, ""},
    {"btn_shuffle_over", 352, ""},
    {"btn_shuffle_down", 353, ""},
    {"btn_shuffle_inact", 354, ""},
    {"btn_device", 355, ""},
    {"btn_device_over", 356, ""},
    {"btn_device_down", 357, ""},
    {"btn_device_inact", 358, ""},
    {"btn_store", 359, ""},
    {"btn_store_over", 360, ""},
    {"btn_store_down", 361, ""},
    {"btn_store_inact", 362, ""},
    {"btn_hist_prev", 363, ""},
    {"btn_hist_prev_over", 364, ""},
    {"btn_hist_prev_down", 365, ""},
    {"btn_hist_prev_inact", 366, ""},
    {"btn_hist_next", 367, ""},
    {"btn_hist_next_over", 368, ""},
    {"btn_hist_next_down", 369, ""},
    {"btn_hist_next_inact", 370, ""},
    {"dlg_top2", 371, ""},
    {"dlg_topleft2", 372, ""},
    {"dlg_left2", 373, ""},
    {"dlg_bottomleft2", 374, ""},
    {"dlg_bottom2", 375, ""},
    {"dlg_bottomright2", 376, ""},
    {"dlg_right2", 377, ""},
    {"dlg_topright2", 378, ""},
    {"dlg_undertab_west", 379, ""},
    {"dlg_undertab_east", 380, ""},
    {"cobrand", 0, ""},
    {"buttonb", 0, "button"},
    {"buttonb2", 0, "button2"},
    {"longbuttonb", 0, "longbutton"},
    {"longbuttonb2", 0, "longbutton2"},
    {"top3", 0, "top2"},
    {"topleft3", 0, "topleft2"},
    {"left3", 0, "left2"},
    {"bottomleft3", 0, "bottomleft2"},
    {"bottom3", 0, "bottom2"},
    {"bottomright3", 0, "bottomright2"},
    {"right3", 0, "right2"},
    {"topright3", 0, "topright2"},
    {"top5", 0, "top4"},
    {"topleft5", 0, "topleft4"},
    {"left5", 0, "left4"},
    {"bottomleft5", 0, "bottomleft4"},
    {"bottom5", 0, "bottom4"},
    {"bottomright5", 0, "bottomright4"},
    {"right5", 0, "right4"},
    {"topright5", 0, "topright4"},
}};

// The index of an element by its name, -1 for none. Usable in constant expressions, so
// code names elements by their names: skinElement("top").
constexpr int skinElement(std::string_view name)
{
    for (int i = 0; i < skinElementCount; ++i)
        if (skinElementNames[static_cast<size_t>(i)].name == name)
            return i;
    return -1;
}

// The name in a folder listing that is the wanted name without regard to ASCII case; the
// exactly spelt one wins over others, else the first. Empty when there is none.
std::string findFileIgnoringCase(const std::vector<std::string>& folderNames,
                                 std::string_view wanted);

// The file of an element in a folder listing: "<element>_<language>.bmp" when a language
// code is given and such a file is there, else "<element>.bmp". Names match without regard to
// ASCII case (skins made on other systems mix cases); among several matches the exactly
// spelt one wins, else the first. Empty when there is none.
std::string findElementFile(const std::vector<std::string>& folderNames, std::string_view element,
                            std::string_view language);

} // namespace sonavix
