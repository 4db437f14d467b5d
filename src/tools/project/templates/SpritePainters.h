#pragma once
/// The art of the 2D templates, painted in code into a folder: sprite
/// sheets, tile sets and a flipbook with their PNG pictures. Painting twice
/// into one folder gives identical files. Any thread (nothing shared).

#include <cstdint>
#include <string>
#include <vector>

namespace Projects {

/// Paints an anti-aliased filled circle (centre and radius in pixels, RGBA
/// 0..1) "over" an RGBA8 picture of width × height; pixels outside it are
/// skipped.
void fillDisc(std::vector<uint8_t>& picture, int width, int height, float cx, float cy, float radius,
              const float colour[4]);

/// "TopDown.png", "TopDown.ksprites", "Meadow.png", "Meadow.ktileset".
/// Makes the folder first; throws the file system's error when it cannot.
void paintTopDownSprites(const std::string& folder);
/// "Platformer.png", "Platformer.ksprites", "Tiles.png", "Ground.ktileset".
void paintPlatformerSprites(const std::string& folder);
/// "Blast.png", "Blast.ksprites", "Blocks.kflipbook".
void paintPuzzleSprites(const std::string& folder);

} // namespace Projects
