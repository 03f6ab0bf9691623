// Live's 70-entry clip and track colour palette, as 0xRRGGBB values.
#pragma once

namespace corvalink::sim {

// The RGB value of palette entry `index` (0..69); indices outside wrap into the palette.
int palette_rgb(int index);

}  // namespace corvalink::sim
