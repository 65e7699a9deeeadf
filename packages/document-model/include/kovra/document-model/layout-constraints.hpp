#pragma once
// Resizing without auto layout: children follow a resized parent by their `constraints`,
// sizes stay inside their min/max bounds and vector paths stretch with their node.
//
// Every function is a builder: it reads the store and a batch that is about to be applied
// and returns operations; it never writes. Positions and sizes it derives are rounded to
// 2 decimals and emitted only when they change by more than 0.001.

#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/layout.hpp"

namespace kovra {

/// The operations that make the children of parentId follow its resize from oldWidth ×
/// oldHeight to nextSize. Flow children of an auto-layout parent are left to the solver
/// (absolute children follow their constraints).
std::vector<Operation> applyConstraints(const KovraDocument& doc, std::string_view parentId, double oldWidth,
                                        double oldHeight, LayoutSize nextSize);

/// The batch with every width and height set bounded by the node's own min and max.
std::vector<Operation> clampSizeOps(const KovraDocument& doc, const std::vector<Operation>& ops);
/// The derived constraint operations of every frame, section, component or instance the
/// batch resizes, cascading into resized child containers (each handled once); nodes the
/// batch itself moves, resizes or rotates keep what the batch says.
std::vector<Operation> constrainResizeOps(const KovraDocument& doc, const std::vector<Operation>& ops);
/// One set of `paths` per vector the batch resizes (and whose paths it does not set),
/// with every entry's data scaled by new / old size.
std::vector<Operation> scaleVectorPathOps(const KovraDocument& doc, const std::vector<Operation>& ops);
/// The whole resize pipeline: bounded batch, bounded constraint operations, path scaling.
std::vector<Operation> resizeGeometryOps(const KovraDocument& doc, const std::vector<Operation>& ops);

/// Path text with every x scaled by sx and every y by sy (H by sx, V by sy, arc radii
/// and end points scaled, rotations and flags kept), tokens joined by single spaces.
std::string scalePathData(std::string_view data, double sx, double sy);

}  // namespace kovra
