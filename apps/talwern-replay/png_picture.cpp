/*
 * Spreads the snapshot into one grey byte per pixel, which libpng then encodes in memory in two
 * passes.
 */
#include "png_picture.hpp"

#include <png.h>

#include <vector>

namespace talwern {

std::optional<std::string> png_picture(const ScreenSnapshot& snapshot) {
    std::vector<unsigned char> grey(static_cast<std::size_t>(snapshot.width * snapshot.height));
    for (int y = 0; y < snapshot.height; ++y)
        for (int x = 0; x < snapshot.width; ++x)
            grey[static_cast<std::size_t>(y * snapshot.width + x)] = snapshot.pixel(x, y) ? 255 : 0;

    ::png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(snapshot.width);
    image.height = static_cast<png_uint_32>(snapshot.height);
    image.format = PNG_FORMAT_GRAY;

    png_alloc_size_t size = 0;
    // With a null buffer this call only measures, leaving in size the byte count the string needs.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr) == 0)
        return std::nullopt;
    std::string bytes(size, '\0');
    // The row stride of 0 means rows without padding, as the index y * width + x lays them out.
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, grey.data(), 0, nullptr) == 0)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

}  // namespace talwern
