#pragma once
// Allocations made through operator new since the program started.
long AllocationCount();
