// The functions behind the members of NSImageQRX, as the host calls them.
#pragma once

#include <plugin/HostTypes.h>

// Declares the free functions that carry out the image object's constructors, factories, init
// methods and encoders. Functions that act on an existing instance take it as the first argument,
// self; the factories take no instance and hand back a new object reference.
class NSImage;

// The image an NSImageQRX object holds, or nil.
NSImage* ImageOf(REALobject self);

// Life of an instance.
void NSImageConstructor(REALobject self);
// Takes nothing but the instance, so whatever has to be let go must be reachable from self.
void NSImageDestructor(REALobject self);
// The constructor variants return void: unlike the init methods further down, they have no result
// through which to report that loading failed.
void ConstructorData(REALobject self, REALmemoryBlock data);
void ConstructorSize(REALobject self, double width, double height);
void ConstructorEmpty(REALobject self);
void ConstructorFolderItem(REALobject self, REALfolderItem file);

// Loading: shared factories.
REALobject imageWithCGImage(REALvariant cgImage, double width, double height);
REALobject imageWithDataS(REALstring data);
REALobject imageWithDataM(REALmemoryBlock data);
REALobject imageWithContentsOfURLFile(REALfolderItem file);
REALobject imageWithContentsOfPath(REALstring path);
// This group repeats the signatures of the direct loaders above, so a change to a parameter there
// has to be made here too.
REALobject imageWithDataSMT(REALstring data);
REALobject imageWithDataMMT(REALmemoryBlock data);
REALobject imageWithContentsOfURLFileMT(REALfolderItem file);
REALobject imageWithContentsOfPathMT(REALstring path);
REALobject imageWithContentsOfURL(REALstring url);
REALobject imageWithContentsOfURLMT(REALstring url);
// The handle arrives as a plain integer, so the compiler cannot check what kind of object a caller
// passes.
REALobject imageWithHandle(RBInteger handle);

// Loading: init methods.
bool initWithContentsOfURLfolderitem(REALobject self, REALfolderItem file);
// The bool is the outcome of the load; the image itself stays with self.
bool initWithContentsOfURLstring(REALobject self, REALstring url);
bool initWithData(REALobject self, REALmemoryBlock data);
bool initWithDataIgnoringOrientation(REALobject self, REALmemoryBlock data);
bool initWithSize(REALobject self, double width, double height);

// Encodings, direct and threaded.
REALmemoryBlock GIFRepresentationQRX(REALobject self);
REALmemoryBlock BMPRepresentationQRX(REALobject self);
REALmemoryBlock PNGRepresentationQRX(REALobject self);
REALmemoryBlock JPEGRepresentationQRX(REALobject self);
REALmemoryBlock TIFFRepresentation(REALobject self);
// Takes the factor as an extra argument, which the plain JPEG encoder above does without.
REALmemoryBlock JPEGRepresentationWithCompressionFactorQRX(REALobject self, double factor);
REALmemoryBlock TIFFRepresentationUsingCompression(REALobject self, RBInteger compression, double factor);
REALmemoryBlock GIFRepresentationQRX_MT(REALobject self);
REALmemoryBlock BMPRepresentationQRX_MT(REALobject self);
REALmemoryBlock PNGRepresentationQRX_MT(REALobject self);
REALmemoryBlock JPEGRepresentationWithCompressionFactorQRX_MT(REALobject self, double factor);
REALmemoryBlock JPEGRepresentationQRX_MT(REALobject self);
REALmemoryBlock TIFFRepresentation_MT(REALobject self);
REALmemoryBlock TIFFRepresentationUsingCompression_MT(REALobject self, RBInteger compression, double factor);
