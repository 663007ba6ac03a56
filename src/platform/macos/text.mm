// Text recognition through Vision at its accurate level, without language correction.
#include "platform/macos/services.h"

#import <Vision/Vision.h>

#include "platform/macos/glue/images.h"

namespace kemu::platform::macos {

std::vector<RecognizedText> MacText::recognize(const Image& image,
                                               const std::vector<std::string>& languages) {
  std::vector<RecognizedText> out;
  CGImageRef picture = createCGImage(image);
  if (picture == nullptr) return out;
  @autoreleasepool {
    VNRecognizeTextRequest* request = [[VNRecognizeTextRequest alloc] init];
    request.recognitionLevel = VNRequestTextRecognitionLevelAccurate;
    request.usesLanguageCorrection = NO;
    NSMutableArray<NSString*>* tags = [NSMutableArray arrayWithCapacity:languages.size()];
    for (const std::string& language : languages) [tags addObject:toNS(language)];
    request.recognitionLanguages = tags;
    VNImageRequestHandler* handler = [[VNImageRequestHandler alloc] initWithCGImage:picture
                                                                            options:@{}];
    // A failed run leaves whatever results the request holds, normally none.
    NSError* error = nil;
    [handler performRequests:@[ request ] error:&error];
    for (VNRecognizedTextObservation* observation in request.results) {
      NSArray<VNRecognizedText*>* top = [observation topCandidates:1];
      VNRecognizedText* best = top.firstObject;
      if (best == nil) continue;
      out.push_back(recognizedLine(fromNS(best.string), best.confidence, observation.boundingBox));
    }
  }
  CGImageRelease(picture);
  return out;
}

}  // namespace kemu::platform::macos
