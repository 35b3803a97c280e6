// The factory of the module's algorithm object, defined with the device tables.
#pragma once

class ZVAlgorithm;

// Builds the algorithm object; returns the part of it the host holds, or null.
ZVAlgorithm* AlgoCreate();
