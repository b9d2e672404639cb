// User messages of the render plug-in (sent to the console session).
// Texts 76 and 80 end with a blank so that they join the text that follows.
#include "ResourceTable.h"

static const RESOURCE_STRING kMessageStrings[] = {
    {74, u"No barcodes were detected in the document."},
    {75, u"Cannot crop print. Check the size of the image on page %d."},
    {76, u"Page %d and later of print job was cancelled. "},
    {77, u"A barcode larger than the paper size was detected on page %d."},
    {78, u"Adjust the barcode size and/or paper size."},
    {79, u"Cannot crop and print the barcode on page %d."},
    {80, u"No further pages will be printed. "},
    {81, u"Install a wider type of media, and then try to print again from page %d."},
    {82, u"Select a media size supported by your printer."},
};

static ResourceStringBlock s_messageStrings(kMessageStrings, RESOURCE_STRING_COUNT(kMessageStrings));
