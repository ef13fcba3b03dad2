// A picked file's bytes as Base64, the form the core's save commands take.
export function readFileBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error?.message ?? "read failed");
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.readAsDataURL(file);
  });
}

/** A file's name without its extension, and the extension lower-cased ("png" when there is none). */
export function splitFileName(fileName: string): { name: string; ext: string } {
  const dot = fileName.lastIndexOf(".");
  return dot > 0 ? { name: fileName.slice(0, dot), ext: fileName.slice(dot + 1).toLowerCase() } : { name: fileName, ext: "png" };
}
