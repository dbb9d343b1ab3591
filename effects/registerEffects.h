#pragma once
/// Registers the animation and display components with the scene loader.
void registerEffectComponents();
