/* The geometry core module's interface (kovra-core): seven exports over one byte
 * memory owned by the module.
 *
 *   memory           the module's memory (wasm: its linear memory; native: a function
 *                    returning the base address, which may move during any call)
 *   reset()          discards every block allocated since the previous reset
 *   alloc(bytes)     offset of a new block, a multiple of 8
 *   boolean_op(subject, subjectLength, clipping, clippingLength, op)
 *                    op: 0 intersection, 1 union, 2 difference, 3 exclusion; lengths in
 *                    64-bit values; returns the offset of a result block holding a
 *                    multipolygon payload, or 0 past the sweep's complexity budget
 *   tessellate(payload, length)
 *                    result block of triangle vertices, x and y per vertex
 *   stroke_polyline(points, count, width, closed, endCap, startCap, join, miterLimit)
 *                    points as x, y pairs of 64-bit floats; caps 0 butt, 1 round,
 *                    2 square; joins 0 miter, 1 round, 2 bevel; result block of
 *                    triangle vertices
 *   simplify_path(input, count, epsilon, output)
 *                    input and output as x, y pairs of 32-bit floats; returns the
 *                    number of points kept, written at output
 *
 * A result block is a 64-bit float N followed by N 64-bit floats. All offsets, counts
 * and codes are 32-bit integers; memory is little-endian. Calls must not interleave,
 * and results must be copied out before the next reset. */

#ifndef KOVRA_CORE_ABI_H
#define KOVRA_CORE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void reset(void);
int32_t alloc(int32_t bytes);
int32_t boolean_op(int32_t subject, int32_t subjectLength, int32_t clipping, int32_t clippingLength, int32_t op);
int32_t tessellate(int32_t payload, int32_t length);
int32_t stroke_polyline(int32_t points, int32_t count, double width, int32_t closed, int32_t endCap, int32_t startCap,
                        int32_t join, double miterLimit);
int32_t simplify_path(int32_t input, int32_t count, float epsilon, int32_t output);

#ifdef __cplusplus
}
#endif

#endif
