/*
 * Joins the palette names in table order: ", " with " or " gives "amber, green, white or
 * afterglow".
 */
#include "host_common/picture/palette.hpp"

namespace talwern {

std::string palette_names(std::string_view separator, std::string_view last) {
    std::string names;
    for (std::size_t i = 0; i < palettes.size(); ++i) {
        if (i > 0) names += (i + 1 == palettes.size() && !last.empty()) ? last : separator;
        names += palettes[i].name;
    }
    return names;
}

}  // namespace talwern
