// Declarations of the Vision text-recognition classes the macOS backend uses, from Apple's
// documented interfaces.
#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/Foundation.h>

#if defined(__OBJC__)

NS_ASSUME_NONNULL_BEGIN

typedef float VNConfidence;
typedef NSString* VNImageOption;

NS_ENUM(NSInteger, VNRequestTextRecognitionLevel){
    VNRequestTextRecognitionLevelAccurate = 0,
    VNRequestTextRecognitionLevelFast = 1,
};

API_AVAILABLE(macos(10.13))
@interface VNObservation : NSObject <NSCopying>
@property(readonly) VNConfidence confidence;
@end

API_AVAILABLE(macos(10.13))
@interface VNDetectedObjectObservation : VNObservation
@property(readonly) CGRect boundingBox;
@end

API_AVAILABLE(macos(10.13))
@interface VNRectangleObservation : VNDetectedObjectObservation
@end

API_AVAILABLE(macos(10.15))
@interface VNRecognizedText : NSObject <NSCopying>
@property(readonly, copy) NSString* string;
@property(readonly) VNConfidence confidence;
@end

API_AVAILABLE(macos(10.15))
@interface VNRecognizedTextObservation : VNRectangleObservation
- (NSArray<VNRecognizedText*>*)topCandidates:(NSUInteger)maxCandidateCount;
@end

API_AVAILABLE(macos(10.13))
@interface VNRequest : NSObject <NSCopying>
@property(readonly, copy, nullable) NSArray<VNObservation*>* results;
@end

API_AVAILABLE(macos(10.13))
@interface VNImageBasedRequest : VNRequest
@end

API_AVAILABLE(macos(10.15))
@interface VNRecognizeTextRequest : VNImageBasedRequest
@property VNRequestTextRecognitionLevel recognitionLevel;
@property BOOL usesLanguageCorrection;
@property(copy) NSArray<NSString*>* recognitionLanguages;
@property(readonly, copy, nullable) NSArray<VNRecognizedTextObservation*>* results;
@end

API_AVAILABLE(macos(10.13))
@interface VNImageRequestHandler : NSObject
- (instancetype)initWithCGImage:(CGImageRef)image
                        options:(NSDictionary<VNImageOption, id>*)options;
- (BOOL)performRequests:(NSArray<VNRequest*>*)requests error:(NSError**)error;
@end

NS_ASSUME_NONNULL_END

#endif
