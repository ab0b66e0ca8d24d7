// The element writers for compiled code: the vertex_position ... vertex_ubyte4
// builtins called directly, each argument the real the game's code holds.
// They convert their arguments as the builtins do and follow the same writer
// selection (checked at start, unchecked after the checks are turned off),
// with the same checks and reports.
#pragma once

void Vertex_Position(double buffer, double x, double y);
void Vertex_Position3D(double buffer, double x, double y, double z);
void Vertex_Colour(double buffer, double colour, double alpha);
void Vertex_Argb(double buffer, double argb);
void Vertex_Texcoord(double buffer, double u, double v);
void Vertex_Normal(double buffer, double x, double y, double z);
void Vertex_Float1(double buffer, double a);
void Vertex_Float2(double buffer, double a, double b);
void Vertex_Float3(double buffer, double a, double b, double c);
void Vertex_Float4(double buffer, double a, double b, double c, double d);
void Vertex_Ubyte4(double buffer, double a, double b, double c, double d);
