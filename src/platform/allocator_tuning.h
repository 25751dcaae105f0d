#pragma once
// How the C library's allocator serves a program that makes pictures.

namespace pictavo {

// Pixel and file buffers of several megabytes come and go for every picture,
// on several threads. They are kept in the heap for the next picture instead
// of being mapped anew each time (the kernel zeroes and maps every page of a
// fresh mapping, and takes it back when it is freed: a seventh of a build's
// time went there). A fixed limit keeps the heap from growing past what the
// largest picture needs, so memory stays flat however many pictures a build
// or batch has. Call once at start-up, before any thread starts.
void TuneAllocatorForPictures();

}  // namespace pictavo
