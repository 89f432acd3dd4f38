#pragma once
// The few surface treatments every panel and control is drawn with, so the whole window
// shares one look.

#include "kesu_ui/color.h"
#include "kesu_ui/geometry.h"
#include "kesu_ui/theme.h"

namespace kesu_ui {

class Scene;

enum class Edge { Top, Bottom, Left, Right };

// A raised control surface: surface fill and a hairline border; highlighted under the pointer.
void card(Scene& scene, const Theme& theme, const Rect& rect, double radius, bool highlighted = false);
// A 1-pixel separator along one side of `rect`, inside it, in the border colour.
void edge_on(Scene& scene, const Theme& theme, const Rect& rect, Edge edge);
// The outer edge of a floating panel: a soft shadow and a dark hairline just outside `rect`.
void edge_outline(Scene& scene, const Theme& theme, const Rect& rect, double radius);
// The ground of a panel (panel colour).
void panel_ground(Scene& scene, const Theme& theme, const Rect& rect, double radius);
// The hairline border of a panel, inside `rect`.
void panel_border(Scene& scene, const Theme& theme, const Rect& rect, double radius);
// A keyboard-focus ring just outside `rect`.
void focus_ring(Scene& scene, const Theme& theme, const Rect& rect, double radius);

}  // namespace kesu_ui
