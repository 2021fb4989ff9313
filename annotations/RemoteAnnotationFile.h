#pragma once

#include <juce_core/juce_core.h>

// Where the annotations of a slide on a web server live. The viewer never writes to the server:
// the file beside the slide there is read when there is no local copy, and saving always goes to
// a local file in the user's data folder, named by a hash of the slide's URL (presigning and
// spelling aside), which is preferred from then on. Pure functions; any thread.
namespace RemoteAnnotationFile
{
// <the user's application data>/Velaxis/Remote Annotations
juce::File folder();

// The local annotation file of a slide's URL: the SHA-256 of its identity (HttpUrl::identity)
// in hexadecimal, ".xml".
juce::String localPathFor(const juce::String& url);

// The annotation file beside the slide on the server; empty when the URL names no file.
juce::String serverUrlFor(const juce::String& url);
} // namespace RemoteAnnotationFile
