/*
 * Lets main.cpp take its line count from platform.cpp at link time.
 */
#pragma once

int platform_lines_to_write();
