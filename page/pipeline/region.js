// The one test for every regional difference in requests and prompts.
import { REGION } from '../shared/config.js';

export const isRuZone = () => REGION === 'ru';
