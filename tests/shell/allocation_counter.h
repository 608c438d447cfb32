#pragma once
// Allocations made through operator new since the program started; -1 when they are not counted
// (sanitizer builds).
long AllocationCount();
