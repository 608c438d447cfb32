// One frame, and the restoration of lost surfaces before it.
#pragma once

int D3DFERender();
int CheckForLostSurfaces();
