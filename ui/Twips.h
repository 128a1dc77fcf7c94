#pragma once

// Window positions and sizes are kept in twips (1/1440 inch); the screen has 15 twips a pixel.
constexpr int twipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return twips / twipsPerPixel;
}

constexpr int pixelsToTwips(int pixels)
{
    return pixels * twipsPerPixel;
}
