#pragma once
/// Registers the game's component types with the scene loader.
void registerGameComponents();
