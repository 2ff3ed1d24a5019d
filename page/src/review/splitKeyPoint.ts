// A key point that begins with a number, a full stop and white space (line
// feeds included) is a numbered item: number, title (the first line of the
// text after that white space) and details (the remaining lines).
import { skipDigits, skipWhiteSpace, whiteSpaceAt } from './textClasses';

export interface NumberedKeyPoint {
  number: string;
  title: string;
  details: string;
}

export function splitKeyPoint(keyPoint: string): NumberedKeyPoint | null {
  const digitsEnd = skipDigits(keyPoint, 0);
  if (digitsEnd === 0 || keyPoint.charCodeAt(digitsEnd) !== 0x2e) return null;
  if (!whiteSpaceAt(keyPoint, digitsEnd + 1)) return null;
  const text = keyPoint.slice(skipWhiteSpace(keyPoint, digitsEnd + 1));
  const firstBreak = text.indexOf('\n');
  return {
    number: keyPoint.slice(0, digitsEnd),
    title: firstBreak < 0 ? text : text.slice(0, firstBreak),
    details: firstBreak < 0 ? '' : text.slice(firstBreak + 1),
  };
}
